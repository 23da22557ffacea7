#pragma once

#include "KPMActionView.h"

// A KPMActionView whose content is built by its subclass: loadContentView()
// makes the content, which is pinned to all four edges with no inset. The
// first call of contentView() builds it (subclasses call it from their
// constructor, or it happens when the view is first shown).
class KPMBaseXibView : public KPMActionView
{
    Q_OBJECT
public:
    explicit KPMBaseXibView(QWidget *parent = nullptr);

    QWidget *contentView();

protected:
    // Makes the content; nullptr leaves the view empty.
    virtual QWidget *loadContentView() { return nullptr; }
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_content = nullptr;
    bool m_loaded = false;
};
