#pragma once
// Texts drawn from an alphabet by a fixed seed, so that an order test sees the
// same texts on every run: each of 0 to longest characters, after a lead.
#include <QString>
#include <QStringList>

inline QStringList randomTexts(const QString &alphabet, int count, int longest, quint32 seed,
                               const QString &lead = QString())
{
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString t = lead;
        for (int k = int(next() % quint32(longest + 1)); k > 0; --k)
            t += alphabet.at(int(next() % quint32(alphabet.size())));
        texts << t;
    }
    return texts;
}
