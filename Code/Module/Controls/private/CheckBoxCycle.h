#pragma once

// The state a click gives the platform check box: on to off, off to mixed
// (when allowed) or on, mixed to on.
inline int nextCheckBoxState(int state, bool allowsMixed)
{
    if (state == 1)
        return 0;
    if (state == 0)
        return allowsMixed ? -1 : 1;
    return 1;
}
