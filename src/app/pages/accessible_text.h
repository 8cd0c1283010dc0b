// What a screen reader learns of the Qt page's texts: their roles, and names that are what they show.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>

class QLabel;
class QWidget;

namespace vellor {

// A text of the page as a screen reader sees it: a label named by the text it shows, in the role
// the page gives it (an alert, a status line, a line of a list), or a list of such lines.
class AccessibleText : public QAccessibleWidget {
 public:
  AccessibleText(QLabel* label, QAccessible::Role role);

  // Lets Qt ask for the roles that setRole gives. Call it once the QApplication is made: a factory
  // installed later is asked before the widgets' own.
  static void installFactory();
  // Gives the label, or the widget that holds a list of lines, its role; before anything asks for
  // the widget's interface, which Qt makes only once.
  static void setRole(QWidget* widget, QAccessible::Role role);
  // Tells a screen reader that the label's text has appeared or changed, to be said at once.
  static void alert(QLabel* label);

  QString text(QAccessible::Text kind) const override;

 private:
  QLabel* _label() const;
};

}  // namespace vellor
