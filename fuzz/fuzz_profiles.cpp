// The connection profiles file aliases.ini (Profiles::Parse, as Profiles::List reads the user's
// and the system-wide file).
//
// Rules checked besides the sanitizers: a file is refused with Exception alone; the profiles of
// a file that was read are written back (Profiles::Format, as every Save and Remove rewrites the
// user's file with the profiles it read) to a text that reads again to the same profiles.

#include "fuzz/FuzzSupport.h"
#include "platform/data/Profiles.h"

namespace {

QString describe(const QList<TProfile>& profiles) {
    QStringList lines;
    for (const TProfile& p : profiles) {
        lines.append(QStringLiteral("«%1» %2%3 {%4}")
                         .arg(p.Name, p.Driver, p.System ? QStringLiteral(" общий") : QString(),
                              p.Params.join(QStringLiteral("; "))));
    }
    return lines.join(u'\n');
}

bool same(const QList<TProfile>& a, const QList<TProfile>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].Name != b[i].Name || a[i].Driver != b[i].Driver || a[i].Params != b[i].Params ||
            a[i].System != b[i].System) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString name = QStringLiteral("/etc/vesk/aliases.ini");
    QList<TProfile> profiles;
    if (!fuzz::Accepted<Exception>(fuzz::Utf8(data, size) + name,
                                   [&] { profiles = Profiles::Parse(bytes, name, true); })) {
        return 0;
    }
    for (const TProfile& profile : profiles) {
        fuzz::Check(profile.System, QStringLiteral("a profile of the system file is not marked"));
        // Param looks through the list: the first parameters are enough to check it.
        for (const QString& param : profile.Params.mid(0, 50)) {
            const qsizetype eq = param.indexOf(u'=');
            fuzz::Check(eq > 0, QStringLiteral("a parameter without a key: ") + param);
            // The first parameter of that key gives the value.
            const QString value = profile.Param(param.left(eq));
            fuzz::Check(profile.Params.contains(param.left(eq + 1) + value, Qt::CaseInsensitive),
                        QStringLiteral("the parameter %1 reads as «%2»").arg(param, value));
        }
    }
    const QByteArray written = Profiles::Format(profiles);
    QList<TProfile> again;
    try {
        again = Profiles::Parse(written, name, true);
    } catch (const Exception& e) {
        fuzz::Fail(QStringLiteral("the profiles as written are refused: %1\n%2")
                       .arg(e.message(), QString::fromUtf8(written)));
    }
    fuzz::Check(same(profiles, again),
                QStringLiteral("the profiles read back otherwise:\n%1\n---\n%2")
                    .arg(describe(profiles), describe(again)));
    return 0;
}
