#include "slidebuilder.h"

#include "app/palette.h"
#include "app/theme.h"

#include <QLabel>
#include <QVBoxLayout>

SlideBuilder::SlideBuilder(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("slideBuilder"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    m_placeholder = new QLabel(QStringLiteral("Slides"), this);
    m_placeholder->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_placeholder);
    m_slides.append(blankSlide());
}

SlideBuilder::Slide SlideBuilder::blankSlide()
{
    Slide slide;
    slide.title = QStringLiteral("New Slide");
    return slide;
}

void SlideBuilder::setSermonText(const QString& text)
{
    m_sermonText = text;
}

void SlideBuilder::applyTheme(int code)
{
    m_theme = code;
    // The palette reads 2 as light; slides read only 1 as dark.
    const int paletteCode = Themes::slidesAreDark(code) ? Themes::code(Theme::Dark)
                                                        : Themes::code(Theme::Light);
    setStyleSheet(Palette::fill(QStringLiteral("QWidget#slideBuilder { background: "
                                               "{SlidesBackground}; } QLabel { color: {SlidesText}; }"),
                                paletteCode));
}

void SlideBuilder::populateSlides(const QList<std::pair<QString, QStringList>>& slides)
{
    m_slides.clear();
    for (const auto& pair : slides) {
        Slide slide;
        slide.title = pair.first;
        slide.bullets = pair.second;
        m_slides.append(slide);
    }
}

bool SlideBuilder::hasContent() const
{
    if (m_slides.size() != 1)
        return m_slides.size() > 1;
    const Slide& only = m_slides.first();
    return only.title != QLatin1String("New Slide") || !only.bullets.isEmpty()
        || !only.background.isEmpty();
}
