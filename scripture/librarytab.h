#pragma once

#include "core/tabmenus.h"
#include "core/tabpage.h"
#include "scripture/documentlibrary.h"

#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QMenu;
class QPoint;

// The "My Library" tab: the user's PDF and EPUB study documents in the data
// folder's "Library" folder, with commands to copy documents in, open them
// and remove them. The list is rebuilt from the folder; the tab keeps one
// dark look in every theme.
class LibraryTab : public QWidget, public TabMenus, public TabPage
{
    Q_OBJECT
public:
    explicit LibraryTab(QWidget* parent = nullptr);

    QList<QMenu*> menus() override;

    // TabPage: the colours stay as they are under every theme.
    void applyTheme(int) override {}
    QString workspaceEntry() const override { return QStringLiteral("L"); }
    RailButton railButton() const override { return RailButton::Library; }

    QListWidget* list() const { return m_list; }
    QString libraryFolder() const { return m_library.folder(); }

    // The context menu for a point of the list's viewport ("Open Document",
    // "Remove from Library"); null away from the entries. The caller shows
    // and deletes it.
    QMenu* buildContextMenu(const QPoint& viewportPos);

signals:
    void openDocumentRequested(const QString& filePath);

public slots:
    void scanLibrary();
    void onItemDoubleClicked(QListWidgetItem* item);
    void onAddToLibrary();
    void onCustomContextMenu(const QPoint& pos);

private:
    void removeDocument(const QString& path, const QString& name);

    QListWidget* m_list = nullptr;
    DocumentLibrary m_library;
    QMenu* m_menu = nullptr;
};
