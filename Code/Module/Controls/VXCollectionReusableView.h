#pragma once

#include <QString>
#include <QWidget>

class VXCollectionViewLayout;
class VXCollectionViewLayoutAttributes;

// A view a collection view recycles. Its reuse identifier is set once when
// the collection view makes it and names the pool it returns to.
class VXCollectionReusableView : public QWidget
{
    Q_OBJECT
public:
    explicit VXCollectionReusableView(QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString &identifier) { m_reuseIdentifier = identifier; }

    // Hooks; the base does nothing.
    virtual void prepareForReuse() { }
    virtual void applyLayoutAttributes(const VXCollectionViewLayoutAttributes &) { }
    virtual void willTransitionFromLayout(VXCollectionViewLayout *, VXCollectionViewLayout *) { }
    virtual void didTransitionFromLayout(VXCollectionViewLayout *, VXCollectionViewLayout *) { }

private:
    QString m_reuseIdentifier;
};
