// Returns the constant 4 and depends on no other function.
int inner()
{
    return 4;
}
