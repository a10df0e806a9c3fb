// Presenting the deck full screen on another screen while the editor stays
// usable on this one.
#include "slidebuilder.h"

#include "core/prompts.h"
#include "sermon/slidepresenterwindow.h"
#include "sermon/sliderules.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

// Returns the screen to present on. *cancelled turns true only when the user dismisses the list,
// and then the result is null.
QScreen* SlideBuilder::chooseScreen(bool* cancelled)
{
    *cancelled = false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* own = screen();
    const int target = SlideRules::presentationScreen(screens.size(), screens.indexOf(own));
    // A negative target from SlideRules means presenting on the editor's own screen.
    if (target < 0)
        return own;
    // With one or two screens nobody is asked.
    if (screens.size() <= 2)
        return screens.at(target);

    // With three or more screens the names are offered, with the suggested screen preselected.
    QStringList names;
    for (QScreen* s : screens)
        names.append(s->name());
    QString chosen;
    if (!Prompts::getItem(this, QStringLiteral("Choose Display"),
                          QStringLiteral("Multiple displays detected. Choose the one connected to "
                                         "your projector/TV:"),
                          names, target, &chosen)) {
        *cancelled = true;
        return nullptr;
    }
    const int index = SlideRules::screenNamed(names, chosen);
    // A name that matches no screen falls back to the suggested one.
    return index >= 0 ? screens.at(index) : screens.at(target);
}

void SlideBuilder::togglePresent()
{
    // m_presenter is cleared only in onPresenterClosed, which is connected below to the window's
    // closed signal.
    if (m_presenter) {
        m_presenter->close();
        return;
    }
    bool cancelled = false;
    QScreen* target = chooseScreen(&cancelled);
    if (cancelled) {
        // The action is unchecked so it does not show presenting when no window was opened.
        m_presentAction->setChecked(false);
        return;
    }
    m_presenter = new SlidePresenterWindow(
        [](const Slide& slide, int width, int height) {
            return renderSlideThumbnail(slide, width, height);
        },
        target, this);
    connect(m_presenter, &SlidePresenterWindow::closed, this, &SlideBuilder::onPresenterClosed);
    connect(m_presenter, &SlidePresenterWindow::nextRequested, this, &SlideBuilder::presentNext);
    connect(m_presenter, &SlidePresenterWindow::prevRequested, this, &SlideBuilder::presentPrev);
    m_presentAction->setChecked(true);
    m_presentAction->setText(QStringLiteral("\u23F9 Stop Presenting"));
    // Without a current slide, the window opens without one being shown.
    if (hasCurrentSlide())
        m_presenter->showSlide(m_slides.at(m_currentIndex));
}

void SlideBuilder::onPresenterClosed()
{
    m_presenter = nullptr;
    m_presentAction->setChecked(false);
    m_presentAction->setText(QStringLiteral("\u25B6 Present"));
}

void SlideBuilder::presentNext()
{
    // At the last slide this does nothing; selectRow moves the editor's selection along.
    if (m_currentIndex + 1 < m_slides.size())
        selectRow(m_currentIndex + 1);
}

void SlideBuilder::presentPrev()
{
    // At the first slide this does nothing.
    if (m_currentIndex > 0)
        selectRow(m_currentIndex - 1);
}
