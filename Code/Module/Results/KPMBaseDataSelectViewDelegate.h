#pragma once

// What an image check-box panel tells its owner: the tiles or the check-all
// box may have changed, so the chosen categories are to be read again.
class KPMBaseDataSelectViewDelegate
{
public:
    virtual ~KPMBaseDataSelectViewDelegate() = default;
    virtual void updateBackupCategory() = 0;
};
