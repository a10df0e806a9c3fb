/*
 * Builds the My Library page: a list of the documents that a DocumentLibrary reports for the app
 * data "Library" folder, plus add and refresh buttons, a menu for the tab and a context menu for
 * each entry. Every change goes through m_library. scanLibrary then rebuilds the whole list and
 * stores each document's full path in the item's UserRole data. The page never opens documents
 * itself: a double-click, Enter or the context menu emits openDocumentRequested with that path.
 * Adding copies files in, after an overwrite question where needed; removing deletes after a
 * confirmation. Both report their results through Prompts.
 */
#include "librarytab.h"

#include "core/enteropens.h"
#include "core/apppaths.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "sync/syncmanager.h"

#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// A page with a folded corner and a coloured band naming the format, for
// systems whose icon theme has no document icons.
QIcon drawnDocumentIcon(ColorRole band, const QString& label)
{
    // The page is a five-point polygon whose top-right corner is cut from (20, 1) to (27, 8) for
    // the fold; the band is wider than the page (x 2 to 30), and the label is centred in it in
    // 8-pixel bold white.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Palette::color(ColorRole::LibraryIconPage, 1)));
    p.drawPolygon(QPolygonF(
        {QPointF(6, 1), QPointF(20, 1), QPointF(27, 8), QPointF(27, 31), QPointF(6, 31)}));
    p.setBrush(QColor(Palette::color(band, 1)));
    p.drawRect(QRectF(2, 16, 28, 11));
    QFont font = p.font();
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 16, 28, 11), Qt::AlignCenter, label);
    return QIcon(pixmap);
}

// The drawn fallback is built on every call, even when the theme has the named icon, because it is
// passed as the argument to fromTheme.
QIcon documentIcon(bool pdf)
{
    return pdf
        ? QIcon::fromTheme(QStringLiteral("document-pdf"),
                           drawnDocumentIcon(ColorRole::LibraryIconPdf, QStringLiteral("PDF")))
        : QIcon::fromTheme(QStringLiteral("document-epub"),
                           drawnDocumentIcon(ColorRole::LibraryIconEpub, QStringLiteral("EPUB")));
}

} // namespace

LibraryTab::LibraryTab(QWidget* parent)
    : QWidget(parent)
    , m_library(AppPaths::dir(QStringLiteral("Library")))
{
    // One dark look in every theme: the page paints its own surface.
    setAttribute(Qt::WA_StyledBackground);
    // The WA_StyledBackground attribute set above is what makes a plain QWidget subclass paint the
    // background-color that this stylesheet gives it.
    setStyleSheet(
        Palette::fill(QStringLiteral("LibraryTab, LibraryTab QLabel { background-color: "
                                     "{LibraryBackground}; }"),
                      1));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);

    auto* addButton = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")),
                                      QStringLiteral(" Add to Library"), this);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setStyleSheet(Palette::fill(
        QStringLiteral("QPushButton { background-color: {LibraryAddButton}; "
                       "color: {LibraryButtonText}; font-weight: bold; font-size: 15px; "
                       "padding: 12px; border-radius: 4px; }"
                       "QPushButton:hover { background-color: {LibraryAddButtonHover}; }"),
        1));
    layout->addWidget(addButton);

    auto* title = new QLabel(QStringLiteral("My Library"), this);
    title->setStyleSheet(Palette::fill(
        QStringLiteral("font-size: 28px; font-weight: bold; color: {LibraryTitle};"), 1));
    layout->addWidget(title);

    auto* subtitle =
        new QLabel(QStringLiteral("Browse and read your PDF and EPUB study materials."), this);
    subtitle->setStyleSheet(
        Palette::fill(QStringLiteral("color: {LibrarySubtitle}; font-size: 14px;"), 1));
    layout->addWidget(subtitle);

    m_list = new QListWidget(this);
    m_list->setAccessibleName(QStringLiteral("My Library"));
    m_list->setObjectName(QStringLiteral("documentList"));
    // With CustomContextMenu the list emits customContextMenuRequested, which is connected below,
    // instead of showing a default menu.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setStyleSheet(Palette::fill(
        QStringLiteral(
            "QListWidget { background-color: {LibraryListBackground}; border: 1px solid "
            "{LibraryListBorder}; color: {LibraryListText}; font-size: 16px; outline: none; }"
            "QListWidget::item { padding: 15px; border-bottom: 1px solid {LibraryItemBorder}; }"
            "QListWidget::item:hover { background-color: {LibraryItemHover}; }"
            "QListWidget::item:selected { background-color: {LibraryItemSelected}; "
            "border-left: 4px solid {LibraryItemSelectedBorder}; }"),
        1));
    // Stretch factor 1 gives the list all spare height, so the labels and buttons keep their
    // natural size.
    layout->addWidget(m_list, 1);

    auto* refreshButton = new QPushButton(QStringLiteral("Refresh Library"), this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setStyleSheet(Palette::fill(
        QStringLiteral("QPushButton { background-color: {LibraryRefreshButton}; "
                       "color: {LibraryButtonText}; border: 1px solid "
                       "{LibraryRefreshButtonBorder}; padding: 10px; }"
                       "QPushButton:hover { background-color: {LibraryRefreshButtonHover}; }"),
        1));
    layout->addWidget(refreshButton);

    // This is the one menu that menus() hands out; it repeats the two button commands.
    m_menu = new QMenu(QStringLiteral("Library"), this);
    m_menu->addAction(QStringLiteral("Add to Library..."), this, &LibraryTab::onAddToLibrary);
    m_menu->addAction(QStringLiteral("Refresh Library"), this, &LibraryTab::scanLibrary);

    connect(addButton, &QPushButton::clicked, this, &LibraryTab::onAddToLibrary);
    connect(refreshButton, &QPushButton::clicked, this, &LibraryTab::scanLibrary);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &LibraryTab::onItemDoubleClicked);
    // Enter on an entry opens it just like a double-click; the row is turned back into an item,
    // and onItemDoubleClicked ignores a null item.
    EnterOpens::install(m_list, [this](const QModelIndex& index) {
        onItemDoubleClicked(m_list->item(index.row()));
    });
    connect(m_list, &QListWidget::customContextMenuRequested, this,
            &LibraryTab::onCustomContextMenu);

    // The list is filled once here; after that it changes only when scanLibrary runs again.
    scanLibrary();
}

QList<QMenu*> LibraryTab::menus() { return {m_menu}; }

void LibraryTab::scanLibrary()
{
    // clear deletes the old items, so no item pointer survives a rescan.
    m_list->clear();
    // Both icons are made once per scan and shared by all items.
    const QIcon pdfIcon = documentIcon(true);
    const QIcon epubIcon = documentIcon(false);
    for (const QString& path : m_library.documents()) {
        const QFileInfo info(path);
        // Only a "pdf" suffix, in any letter case, picks the PDF icon: "Notes.PDF" counts as a
        // PDF, while "book.epub" or any other suffix gets the EPUB icon.
        const bool pdf = info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
        auto* item = new QListWidgetItem(pdf ? pdfIcon : epubIcon, info.fileName());
        // The visible text is only the file name, so the full path in UserRole is what opening and
        // removing rely on.
        item->setData(Qt::UserRole, path);
        m_list->addItem(item);
    }
}

void LibraryTab::onItemDoubleClicked(QListWidgetItem* item)
{
    if (item)
        emit openDocumentRequested(item->data(Qt::UserRole).toString());
}

void LibraryTab::onAddToLibrary()
{
    const QStringList files = Prompts::getOpenFileNames(
        this, QStringLiteral("Add Documents to Library"), QString(),
        QStringLiteral("Study Documents (*.pdf *.epub);;PDF Files (*.pdf);;EPUB Files (*.epub)"));
    if (files.isEmpty())
        return;

    // Files are handled one by one, so a failure or a refused overwrite skips only that file; the
    // totals are reported together at the end.
    int added = 0;
    QStringList failures;
    for (const QString& file : files) {
        // The library's own copy is already where it would go.
        if (m_library.isLibraryCopy(file))
            continue;
        const QString name = QFileInfo(file).fileName();
        // The overwrite question is asked only when the target already exists, and any answer but
        // Yes skips the file. Example: three files are chosen, one exists and the user says No, so
        // two are added.
        if (QFileInfo::exists(m_library.targetFor(file))
            && Prompts::question(
                   this, QStringLiteral("File Exists"),
                   QStringLiteral("The file '%1' already exists in your library. Overwrite?")
                       .arg(name),
                   QMessageBox::Yes | QMessageBox::No)
                != QMessageBox::Yes)
            continue;
        QString error;
        // A failure's error text from addDocument is collected as "name: error" for the closing
        // warning.
        if (m_library.addDocument(file, &error))
            ++added;
        else
            failures.append(QStringLiteral("%1: %2").arg(name, error));
    }

    // Sync is notified and the list rebuilt only when at least one document was added; declining
    // every overwrite touches neither.
    if (added > 0) {
        notifySyncLocalChange();
        scanLibrary();
        Prompts::information(
            this, QStringLiteral("Success"),
            QStringLiteral("Successfully added %1 document(s) to your library.").arg(added));
    }
    // This warning comes after the success message, so a mixed batch shows both.
    if (!failures.isEmpty())
        Prompts::warning(this, QStringLiteral("Add to Library Failed"),
                         QStringLiteral("These documents could not be added to your library:\n")
                             + failures.join(QLatin1Char('\n')));
}

// Returns null when the point is over no entry. The path and name are captured by value, so the
// actions still act on that document even if the list is rebuilt while the menu is open.
QMenu* LibraryTab::buildContextMenu(const QPoint& viewportPos)
{
    QListWidgetItem* item = m_list->itemAt(viewportPos);
    if (!item)
        return nullptr;
    const QString path = item->data(Qt::UserRole).toString();
    const QString name = item->text();
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Open Document"), this,
                    [this, path] { emit openDocumentRequested(path); });
    menu->addAction(QIcon::fromTheme(QStringLiteral("list-remove")),
                    QStringLiteral("Remove from Library"), this,
                    [this, path, name] { removeDocument(path, name); });
    return menu;
}

void LibraryTab::onCustomContextMenu(const QPoint& pos)
{
    // exec blocks until the menu closes, after which unique_ptr deletes it, so right-clicks do not
    // pile menus up among the tab's children; a null menu, from a click away from the entries,
    // shows nothing.
    const std::unique_ptr<QMenu> menu(buildContextMenu(pos));
    // The position arrives in viewport coordinates and is mapped to the screen for exec.
    if (menu)
        menu->exec(m_list->viewport()->mapToGlobal(pos));
}

void LibraryTab::removeDocument(const QString& path, const QString& name)
{
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.parent = this;
    request.title = QStringLiteral("Remove Document");
    request.text =
        QStringLiteral("Are you sure you want to permanently remove '%1' from your library?")
            .arg(name);
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    // Any answer but Yes, including closing the dialog, cancels. The list is rescanned only when
    // removal succeeded, so it keeps matching the folder.
    if (Prompts::ask(request).button != QMessageBox::Yes)
        return;
    // The deletion reaches other computers with the next sync run.
    if (m_library.removeDocument(path))
        scanLibrary();
    else
        Prompts::critical(this, QStringLiteral("Error"),
                          QStringLiteral("Could not remove the file. It may be in use by another "
                                         "program."));
}
