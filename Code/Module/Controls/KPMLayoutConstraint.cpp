/*
 * Places child widgets by edge, size and centre constraints, without a QLayout. Each container
 * gets one ConstraintEngine, made on its first addConstraint(), which holds the constraint list
 * and sets the items' geometry. It solves when a constraint is added, when a constant changes and
 * when the container is resized, shown or asked for layout. The kpm_ helpers build constraints
 * between an item and its receiver and pass them to addConstraint().
 */
#include "KPMLayoutConstraint.h"

#include <QEvent>
#include <QList>

#include <cmath>

namespace {

// Holds a container's constraints and solves them on resize and show.
class ConstraintEngine : public QObject
{
public:
    // The container owns the engine as a child object, so both are destroyed together.
    explicit ConstraintEngine(QWidget *container)
        : QObject(container)
        , m_container(container)
    {
        setObjectName(QStringLiteral("kpm_constraintEngine"));
        container->installEventFilter(this);
    }

    // Finds the engine by object name among direct children. The static_cast relies on no other
    // direct child using that name.
    static ConstraintEngine *of(QWidget *container, bool create)
    {
        if (auto *engine = container->findChild<QObject *>(
                QStringLiteral("kpm_constraintEngine"), Qt::FindDirectChildrenOnly))
            return static_cast<ConstraintEngine *>(engine);
        return create ? new ConstraintEngine(container) : nullptr;
    }

    QList<KPMConstraintPtr> constraints;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // LayoutRequest covers a child that calls updateGeometry(), since its size hint may decide
        // its size.
        if (watched == m_container
            && (event->type() == QEvent::Resize || event->type() == QEvent::Show
                || event->type() == QEvent::LayoutRequest))
            solve();
        // The event is only observed; the container still has to handle it.
        return false;
    }

    void solve();

private:
    double valueOf(QWidget *view, int attribute) const;
    QWidget *m_container;
};

// Gives the current position or size of a view in container coordinates, which for other views
// holds only if they are direct children of the container. Right and bottom are exclusive: x 10
// with width 20 gives 30.
double ConstraintEngine::valueOf(QWidget *view, int attribute) const
{
    // The container in its own coordinates; siblings by their geometry.
    const QRectF r
        = view == m_container ? QRectF(QPointF(0, 0), QSizeF(view->size())) : QRectF(view->geometry());
    const bool rtl = m_container->layoutDirection() == Qt::RightToLeft;
    switch (attribute) {
    case KPMAttributeLeft:
        return r.left();
    case KPMAttributeRight:
        return r.left() + r.width();
    case KPMAttributeLeading:
        return rtl ? r.left() + r.width() : r.left();
    case KPMAttributeTrailing:
        return rtl ? r.left() : r.left() + r.width();
    case KPMAttributeTop:
        return r.top();
    case KPMAttributeBottom:
        return r.top() + r.height();
    case KPMAttributeWidth:
        return r.width();
    case KPMAttributeHeight:
        return r.height();
    case KPMAttributeCenterX:
        return r.left() + r.width() / 2;
    case KPMAttributeCenterY:
        return r.top() + r.height() / 2;
    // An unknown attribute counts as 0, leaving only the constant.
    default:
        return 0;
    }
}

// Places each item once per call, in the order of first appearance in the list. An item tied to a
// sibling sees the sibling's new geometry only if that sibling comes earlier, so add the sibling's
// constraints first.
void ConstraintEngine::solve()
{
    const bool rtl = m_container->layoutDirection() == Qt::RightToLeft;
    QList<QWidget *> items;
    for (const KPMConstraintPtr &c : std::as_const(constraints)) {
        if (c->firstItem && !items.contains(c->firstItem.data()))
            items.append(c->firstItem.data());
    }
    for (QWidget *item : std::as_const(items)) {
        std::optional<double> left, right, width, centerX, top, bottom, height, centerY;
        for (const KPMConstraintPtr &c : std::as_const(constraints)) {
            if (c->firstItem != item)
                continue;
            // The target is constant + reference * multiplier: a trailing edge with constant -20
            // in a container 300 wide gives 280, left to right. With no reference view and no
            // second attribute it is the constant alone.
            double value = c->constant();
            if (c->secondItem)
                value += valueOf(c->secondItem, c->secondAttribute) * c->multiplier;
            else if (c->secondAttribute != KPMAttributeNone)
                continue; // the reference view is gone
            // Leading and trailing become left or right here, so the solver below needs no notion
            // of direction.
            int attribute = c->firstAttribute;
            if (attribute == KPMAttributeLeading)
                attribute = rtl ? KPMAttributeRight : KPMAttributeLeft;
            else if (attribute == KPMAttributeTrailing)
                attribute = rtl ? KPMAttributeLeft : KPMAttributeRight;
            // If two constraints set the same attribute of an item, the later one in the list
            // wins.
            switch (attribute) {
            case KPMAttributeLeft:
                left = value;
                break;
            case KPMAttributeRight:
                right = value;
                break;
            case KPMAttributeWidth:
                width = value;
                break;
            case KPMAttributeCenterX:
                centerX = value;
                break;
            case KPMAttributeTop:
                top = value;
                break;
            case KPMAttributeBottom:
                bottom = value;
                break;
            case KPMAttributeHeight:
                height = value;
                break;
            case KPMAttributeCenterY:
                centerY = value;
                break;
            default:
                break;
            }
        }
        // A plain QWidget without a layout has an invalid hint; its current size is used so that
        // it does not collapse.
        const QSize hint = item->sizeHint().isValid() ? item->sizeHint() : item->size();
        // Solves one axis, in order of precedence. Both edges fix the position and length and
        // override a given size. A low edge with a centre and no size gives twice the distance: 20
        // and 100 give length 160. Otherwise the length is the given size or the hint, placed from
        // the low edge, the high edge or the centre, whichever is found first. With none of them
        // the position stays.
        auto solveAxis = [](std::optional<double> lo, std::optional<double> hi, std::optional<double> size,
                             std::optional<double> centre, double currentPos, double hintSize) {
            double pos = currentPos;
            double len = size.value_or(hintSize);
            if (lo && hi) {
                pos = *lo;
                len = *hi - *lo;
            } else if (lo && centre && !size) {
                pos = *lo;
                len = 2 * (*centre - *lo);
            } else if (lo) {
                pos = *lo;
            } else if (hi) {
                pos = *hi - len;
            } else if (centre) {
                pos = *centre - len / 2;
            }
            // Crossed edges, such as low 200 and high 150, would give -50; the length stops at 0.
            return std::pair {pos, std::max(0.0, len)};
        };
        const auto [x, w] = solveAxis(left, right, width, centerX, item->x(), hint.width());
        const auto [y, h] = solveAxis(top, bottom, height, centerY, item->y(), hint.height());
        // Position and size are rounded separately, halves away from zero.
        item->setGeometry(int(std::lround(x)), int(std::lround(y)), int(std::lround(w)), int(std::lround(h)));
    }
}

} // namespace

// Solves again at once if the constraint has been added to a container; before that, or after
// removal, only the number is stored.
void KPMConstraint::setConstant(double constant)
{
    m_constant = constant;
    if (m_container)
        KPMLayoutConstraint::layoutSubtreeIfNeeded(m_container);
}

// Builds a constraint without adding it. A non-zero width or height is absolute, while 0 means the
// same as the receiver's: 120 gives 120, and 0 in a receiver 300 wide gives 300.
KPMConstraintPtr KPMLayoutConstraint::kpm_ConstraintWithItem(
    QWidget *receiver, QWidget *item, int attribute, double constant)
{
    auto c = std::make_shared<KPMConstraint>();
    c->firstItem = item;
    c->firstAttribute = attribute;
    const bool size = attribute == KPMAttributeWidth || attribute == KPMAttributeHeight;
    if (size && constant != 0) {
        c->m_constant = constant;
        return c;
    }
    c->secondItem = receiver;
    c->secondAttribute = attribute;
    // A positive constant insets from the far edge too: bottom with 10 in a receiver 200 high
    // gives 190. KPMAttributeRight is not negated, so there the caller chooses the sign.
    c->m_constant
        = (attribute == KPMAttributeBottom || attribute == KPMAttributeTrailing) ? -constant : constant;
    return c;
}

void KPMLayoutConstraint::kpm_addConstraintWithItem(
    QWidget *receiver, QWidget *item, int attribute, double constant)
{
    addConstraint(receiver, kpm_ConstraintWithItem(receiver, item, attribute, constant));
}

void KPMLayoutConstraint::kpm_addConstraintsWithItem(QWidget *receiver, QWidget *item, const QSizeF &size)
{
    // A zero width or height takes the receiver's, not an empty size.
    kpm_addConstraintWithItem(receiver, item, KPMAttributeWidth, size.width());
    kpm_addConstraintWithItem(receiver, item, KPMAttributeHeight, size.height());
}

void KPMLayoutConstraint::kpm_addConstraintsSameWithItem(QWidget *receiver, QWidget *item, double inset)
{
    // All four edges together fix the geometry: inset 10 in a 300 x 200 receiver gives 280 x 180
    // at 10, 10.
    kpm_addConstraintWithItem(receiver, item, KPMAttributeTop, inset);
    kpm_addConstraintWithItem(receiver, item, KPMAttributeBottom, inset);
    kpm_addConstraintWithItem(receiver, item, KPMAttributeLeading, inset);
    kpm_addConstraintWithItem(receiver, item, KPMAttributeTrailing, inset);
}

void KPMLayoutConstraint::kpm_addConstraintsCenterWithItem(
    QWidget *receiver, QWidget *item, double sideLength)
{
    kpm_addConstraintWithItem(receiver, item, KPMAttributeCenterX);
    kpm_addConstraintWithItem(receiver, item, KPMAttributeCenterY);
    // A side length of 0 makes the item as large as the receiver.
    kpm_addConstraintWithItem(receiver, item, KPMAttributeWidth, sideLength);
    kpm_addConstraintWithItem(receiver, item, KPMAttributeHeight, sideLength);
}

// Replaces old with a new constraint that keeps its multiplier, and its constant unless one is
// given. The caller must keep the returned pointer, because changing the old constraint no longer
// moves anything.
KPMConstraintPtr KPMLayoutConstraint::kpm_updateConstraintWithItem(QWidget *receiver, QWidget *item,
    int attribute, QWidget *superItem, int superAttribute, const KPMConstraintPtr &old,
    std::optional<double> constant)
{
    auto c = std::make_shared<KPMConstraint>();
    c->firstItem = item;
    c->firstAttribute = attribute;
    c->secondItem = superItem;
    // Without a second view the attribute must be None, or solve() would take the reference view
    // for a lost one and skip the constraint.
    c->secondAttribute = superItem ? superAttribute : KPMAttributeNone;
    c->multiplier = (old && old->multiplier != 0) ? old->multiplier : 1.0;
    c->m_constant = constant ? *constant : (old ? old->constant() : 0.0);
    // Removed first, so the old and new constraints never both take part in a solve.
    if (old)
        removeConstraint(receiver, old);
    addConstraint(receiver, c);
    return c;
}

void KPMLayoutConstraint::addConstraint(QWidget *receiver, const KPMConstraintPtr &constraint)
{
    if (!receiver || !constraint)
        return;
    auto *engine = ConstraintEngine::of(receiver, true);
    // This link lets a later setConstant() find the container to solve.
    constraint->m_container = receiver;
    engine->constraints.append(constraint);
    engine->solve();
}

// Drops the constraint without solving, so items keep their geometry until the next solve.
void KPMLayoutConstraint::removeConstraint(QWidget *receiver, const KPMConstraintPtr &constraint)
{
    if (!receiver)
        return;
    if (auto *engine = ConstraintEngine::of(receiver, false)) {
        engine->constraints.removeAll(constraint);
        // The link is cleared only if it points to this receiver; a constraint held by another
        // container stays connected.
        if (constraint && constraint->m_container == receiver)
            constraint->m_container = nullptr;
    }
}

// Returns a copy of the list, but its entries are the shared constraints themselves, so
// setConstant() on one still moves the layout.
QList<KPMConstraintPtr> KPMLayoutConstraint::constraints(QWidget *receiver)
{
    auto *engine = receiver ? ConstraintEngine::of(receiver, false) : nullptr;
    return engine ? engine->constraints : QList<KPMConstraintPtr> {};
}

// Solves only the receiver's own constraints and creates no engine if there is none; nested
// containers follow through their own resize events.
void KPMLayoutConstraint::layoutSubtreeIfNeeded(QWidget *receiver)
{
    if (auto *engine = receiver ? ConstraintEngine::of(receiver, false) : nullptr)
        engine->solve();
}
