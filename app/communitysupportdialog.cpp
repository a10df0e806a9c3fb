#include "communitysupportdialog.h"

void CommunitySupportDialog::checkAndShow(QWidget* parent)
{
    (void)parent;
}
