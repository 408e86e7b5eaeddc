// The edit field of a dialog on the screen: what it shows of a field's
// buffer, the picture's rules while typing, and the line edit that follows
// the suite's data-entry screens.
#pragma once

#include <QLineEdit>
#include <QValidator>

#include <functional>
#include <string>

#include "platform/kit/kit.h"
#include "platform/kit/picture.h"

namespace kit::detail {

// What a line edit shows of a buffer, and the buffer a line edit's text
// stands for (padded again to the field's width).
QString shownText(const Picture& p, const std::string& buffer);
std::string bufferOf(const Picture& p, const QString& text);

// Accepts what the picture can take while it is typed.
QValidator* makePictureValidator(const Picture& p, QObject* parent);

// An edit field of a dialog (see qt_field.cpp).
class FieldEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Called after each edit made here (the model takes the buffer).
    std::function<void()> onEdited;
    // Widens the field to the right until its whole picture shows in its
    // font (a date, an amount, a template), whatever the layout gave it.
    virtual void fitPicture() = 0;
};

FieldEdit* makeFieldEdit(Get& g, QWidget* parent);

}  // namespace kit::detail
