// Yields 4: high() gives 2 and 2 is added.
int high();
int featureB()
{
    return high() + 2;
}
