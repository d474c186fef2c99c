#include "cutting/GenericIODevice.h"

QByteArray ExtractTagValue(const QByteArray& Text, const QByteArray& Tag)
{
    if (Text.isEmpty() || Tag.isEmpty())
        return QByteArray();
    const QByteArray open = '<' + Tag + '>';
    const QByteArray close = "</" + Tag + '>';
    const qsizetype p = Text.indexOf(open);
    if (p < 0)
        return QByteArray();
    const qsizetype start = p + open.size();
    const qsizetype e = Text.indexOf(close, start);
    if (e < 0)
        return QByteArray();
    return Text.mid(start, e - start);
}
