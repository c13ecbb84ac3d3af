/*
 * Runs the optional refill callback before the base class opens the list.
 */
#include "app/gui/CommPortBox.h"

namespace vexa::gui {

void CommPortBox::showPopup()
{
    if (beforePopup_)
        beforePopup_();
    QComboBox::showPopup();
}

}  // namespace vexa::gui
