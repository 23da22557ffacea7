#pragma once

class ModuleItem;

// The home view's report of a tile click.
class MainViewCtrProtocol
{
public:
    virtual ~MainViewCtrProtocol() = default;
    virtual void mainViewCtrDidClicked(ModuleItem *item) = 0;
};
