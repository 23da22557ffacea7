/*
 * Hands the parent to QWidget; the hooks are inline in the header.
 */
#include "VXCollectionReusableView.h"

VXCollectionReusableView::VXCollectionReusableView(QWidget *parent)
    : QWidget(parent)
{ }
