// Returns the constant 3 itself, without calling inner() below it.
int nested()
{
    return 3;
}
