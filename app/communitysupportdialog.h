#pragma once

class QWidget;

// The start-up prompt asking for community support.
class CommunitySupportDialog
{
public:
    static void checkAndShow(QWidget* parent);
};
