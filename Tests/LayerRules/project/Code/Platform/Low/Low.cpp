/*
 * Supplies the constant 1 from which high() works out its 2.
 */
#include "Low.h"
int low()
{
    return 1;
}
