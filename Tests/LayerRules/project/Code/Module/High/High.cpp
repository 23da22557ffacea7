/*
 * Builds on low() through its header: 1 plus 1 gives 2.
 */
#include "Low/Low.h"
int high()
{
    return low() + 1;
}
