#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

// Layout attributes of the constraint shortcuts.
enum KPMLayoutAttribute : int {
    KPMAttributeNone = 0,
    KPMAttributeLeft = 1,
    KPMAttributeRight = 2,
    KPMAttributeTop = 3,
    KPMAttributeBottom = 4,
    KPMAttributeLeading = 5,
    KPMAttributeTrailing = 6,
    KPMAttributeWidth = 7,
    KPMAttributeHeight = 8,
    KPMAttributeCenterX = 9,
    KPMAttributeCenterY = 10,
};

// One equality: firstItem.firstAttribute = secondItem.secondAttribute *
// multiplier + constant; without a second item, firstAttribute = constant.
// Changing the constant lays the container out again.
class KPMConstraint
{
public:
    QPointer<QWidget> firstItem;
    int firstAttribute = KPMAttributeNone;
    QPointer<QWidget> secondItem;
    int secondAttribute = KPMAttributeNone;
    double multiplier = 1.0;

    double constant() const { return m_constant; }
    void setConstant(double constant);

private:
    friend class KPMLayoutConstraint;
    double m_constant = 0;
    QPointer<QWidget> m_container;
};
using KPMConstraintPtr = std::shared_ptr<KPMConstraint>;

// Short forms for the common placements of a child in its container (the
// receiver). Constraints added to a container are solved whenever the
// container is resized or shown, in the order they were added: each item's
// horizontal and vertical place comes from its edges, size and centre
// constraints, and an unconstrained size falls back to the item's size hint.
// A positive constant is always an inset from the receiver's edge.
class KPMLayoutConstraint
{
public:
    KPMLayoutConstraint() = delete;

    // Makes (does not add) a constraint: width or height with a non-zero
    // constant is a fixed size; otherwise the item's attribute equals the
    // receiver's plus the constant (negated for bottom and trailing).
    static KPMConstraintPtr kpm_ConstraintWithItem(
        QWidget *receiver, QWidget *item, int attribute, double constant = 0);
    static void kpm_addConstraintWithItem(
        QWidget *receiver, QWidget *item, int attribute, double constant = 0);
    static void kpm_addConstraintsWithItem(QWidget *receiver, QWidget *item, const QSizeF &size);
    // Top, bottom, leading and trailing, in that order.
    static void kpm_addConstraintsSameWithItem(QWidget *receiver, QWidget *item, double inset = 0);
    static void kpm_addConstraintsCenterWithItem(QWidget *receiver, QWidget *item, double sideLength);
    // Replaces old with item.attribute = superItem.superAttribute * m + c,
    // keeping old's multiplier (1 when it is 0) and, without a constant, its
    // constant (not negated). Answers the new constraint.
    static KPMConstraintPtr kpm_updateConstraintWithItem(QWidget *receiver, QWidget *item, int attribute,
        QWidget *superItem, int superAttribute, const KPMConstraintPtr &old,
        std::optional<double> constant = std::nullopt);

    static void addConstraint(QWidget *receiver, const KPMConstraintPtr &constraint);
    static void removeConstraint(QWidget *receiver, const KPMConstraintPtr &constraint);
    static QList<KPMConstraintPtr> constraints(QWidget *receiver);
    // Solves the receiver's constraints now.
    static void layoutSubtreeIfNeeded(QWidget *receiver);
};
