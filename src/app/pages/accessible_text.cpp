// What a screen reader learns of the Qt page's texts: their roles, and names that are what they show.
#include "app/pages/accessible_text.h"

#include <QAccessibleEvent>
#include <QLabel>
#include <QLatin1StringView>
#include <QVariant>
#include <QWidget>

namespace vellor {

namespace {

// The dynamic property that carries a widget's role from setRole to the factory.
constexpr char roleProperty[] = "vellorAccessibleRole";

// Makes the interfaces of the widgets that setRole gave a role; Qt asks the widgets' own factory
// for every other widget.
QAccessibleInterface* describedInterface(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  const QVariant role = object->property(roleProperty);
  if (!role.isValid()) return nullptr;
  const auto accessibleRole = static_cast<QAccessible::Role>(role.toInt());
  if (className == QLatin1StringView("QLabel")) {
    return new AccessibleText(static_cast<QLabel*>(object), accessibleRole);
  }
  if (className == QLatin1StringView("QWidget")) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), accessibleRole);
  }
  return nullptr;
}

}  // namespace

AccessibleText::AccessibleText(QLabel* label, QAccessible::Role role) : QAccessibleWidget(label, role) {}

void AccessibleText::installFactory() { QAccessible::installFactory(&describedInterface); }

void AccessibleText::setRole(QWidget* widget, QAccessible::Role role) {
  widget->setProperty(roleProperty, static_cast<int>(role));
}

void AccessibleText::alert(QLabel* label) {
  QAccessibleEvent event(label, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

// The name is the text the label shows, as for any other label of Qt's.
QString AccessibleText::text(QAccessible::Text kind) const {
  if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return _label()->text();
  return QAccessibleWidget::text(kind);
}

QLabel* AccessibleText::_label() const { return static_cast<QLabel*>(widget()); }

}  // namespace vellor
