// A ".cc" source beside the ".cpp" one: a file replaced whole, written
// outside its gate.
#include <QSaveFile>

bool plantedSave(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}
