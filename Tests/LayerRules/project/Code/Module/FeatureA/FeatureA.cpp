// Yields 3: high() gives 2 and 1 is added.
int high();
int featureA()
{
    return high() + 1;
}
