/*
 * Runs one vesk-admin command and returns the exit code of the process. RunAdminCommand() takes
 * the first word as the command and hands the rest to that command's function, which sorts the
 * words with parse() and checks them with expectPositional(), number() and date(). The form of the
 * command line is checked before a password is asked for; then the ledger code is called, through
 * a connection from connect() or with the path and login passed on. A wrong command line throws
 * EUsage and other failures throw Exception. Both end in RunAdminCommand(), which alone writes to
 * err and turns them into 2 and 1.
 */
#include "tools/admin/AdminCommands.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <cerrno>
#include <limits>

#include "ledger/DemoLedger.h"
#include "ledger/GeneratedLedger.h"
#include "ledger/LedgerCheck.h"
#include "ledger/LedgerConnection.h"
#include "ledger/LedgerJournalExport.h"
#include "ledger/Maintenance.h"
#include "ledger/Periods.h"
#include "ledger/Schema.h"
#include "ledger/ScriptUpgrade.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Profiles.h"
#include "tools/admin/Password.h"

namespace {

// A wrong command line: reported with a hint to the help, exit code 2.
VESK_DECLARE_EXCEPTION(EUsage, Exception)

const char* HelpText = R"(vesk-admin — администрирование баз данных «Синтетического учета»

Команды:
  help
      Эта справка.

  create <файл.fdb> --empty | --demo [--date ДАТА] | --generate [--transactions N]
         [--accounts M] [--seed S] [--date ДАТА]
      Создает новую базу данных (существующий файл не перезаписывается). Файл доступен
      только его владельцу (права 0600): создавайте базу от имени того, кто с ней работает
      (для сервера — от имени пользователя firebird).
        --empty     без данных: структура, строка модуля «S» и формат номеров счетов
                    (счет из 2 цифр, субсчет из 2, забалансовый счет из 3);
        --demo      демонстрационная база: план счетов с разделами I–VIII, субсчета,
                    забалансовые счета, организации, банки, виды документов, периоды
                    лет, которых касаются документы, и документы двенадцати месяцев до
                    месяца дня --date и этого месяца по этот день; текущий период —
                    квартал этого дня;
        --generate  база для замеров: N проводок (от 0 до 100000000, по умолчанию 100000)
                    на плане из M счетов (от 3 до 1000000, по умолчанию 200) за прошлый и
                    текущий год; одинаковое число S (от 0 до 4294967295, по умолчанию 1)
                    дает одинаковую базу.
        --date      день, на который создается база (ДД.ММ.ГГГГ или ГГГГ-ММ-ДД,
                    год от 1902 до 9998); по умолчанию сегодня.
      Новая база получает кэш страниц в 16384 страницы (256 МБ при страницах по 16 КБ);
      maintain увеличивает его по мере роста базы, maintain --cache задает его явно.

  profile list
  profile show <имя>
  profile add <имя> --database <файл или сервер:/путь> [--user ИМЯ] [--driver INTRBASE|STANDARD]
              [--param "КЛЮЧ=значение"]...
  profile remove <имя>
      Профили подключения (псевдонимы). Свои профили пользователя хранятся в
      $XDG_CONFIG_HOME/vesk/aliases.ini (обычно ~/.config/vesk/aliases.ini, доступен только
      владельцу), общие — в /etc/vesk/aliases.ini; свой профиль заменяет общий с тем же
      именем. Пароль в профиле не хранится.

  user add <имя> --server хост[/порт] [--database база] [--admin ИМЯ]
           [--first-name ИМЯ] [--last-name ФАМИЛИЯ]
  user password <имя> --server хост[/порт] [--database база] [--admin ИМЯ]
  user remove <имя> --server хост[/порт] --database база [--database база]... [--admin ИМЯ]
      Пользователи сервера Firebird. Команды выполняются от имени администратора
      (--admin, по умолчанию ISC_USER или SYSDBA) на базе --database сервера (по умолчанию
      security.db). Пароль администратора берется из переменной окружения ISC_PASSWORD,
      пароль пользователя — из VESK_NEW_PASSWORD; если переменная не задана, пароль
      спрашивается без отображения на экране. С --database (путь к базе учета на сервере)
      новый пользователь сразу получает роль бухгалтеров VESK_USER, с которой входит в
      программу. Права хранит каждая база учета, поэтому remove требует все базы учета
      пользователя (--database по одной на базу; если их нет — --database security.db):
      в каждой снимаются его роль и права, затем пользователь удаляется с сервера.

  period <база> --list
  period <база> --set НОМЕР      (или --period НОМЕР)
  period <база> --add-year ГГГГ
      Список периодов, выбор текущего периода (строка модуля «S») или новый год.
      Остатки счетов на начало и конец текущего периода следуют за ним сами.
      НОМЕР — номер периода из списка, от 1 до 2147483647.
      --add-year добавляет год ГГГГ (от 1900 до 9998), его четыре квартала и двенадцать
      месяцев с обычными названиями («2027 год», «I квартал 2027 г.», «Январь 2027 г.»);
      если хотя бы один из них уже есть, не добавляется ничего. Текущий период при этом
      не меняется: выберите его сами (--set), когда начнется работа в новом году.

  initmode <база> on|off
      Включает или выключает режим ввода начальных остатков.

  upgrade <сценарий.rSql> -alias ПРОФИЛЬ [-user ПОЛЬЗОВАТЕЛЬ] [-v]
  r <сценарий.rSql> -alias ПРОФИЛЬ [-user ПОЛЬЗОВАТЕЛЬ] [-v]
      Применяет сценарий обновления структуры к базе данных профиля и меняет версию в
      таблице R_VERSION. Сценарий — текст isql (команды через «;», SET TERM для процедур);
      новую версию он называет строкой «-- VERSION x.y.z» или комментарием
      «/* VERSION x.y.z */» (числа через точку; версия должна быть выше версии базы, база —
      типа «vesk»). Каждая команда сохраняется вместе со значением COUNTER — числом команд,
      которые еще осталось выполнить; с последней командой VERSION становится новой
      версией, а COUNTER — 0. При ошибке выполнение прекращается: невыполненная команда не
      оставляет следов, VERSION остается прежней, COUNTER показывает, сколько команд
      осталось. Запуск исправленного сценария продолжает переход с первой невыполненной
      команды; выполненные команды не повторяются. -v выводит каждую команду. Пароль
      берется из ISC_PASSWORD или спрашивается; параметр -pass не принимается.

  maintain <база> [--cache СТРАНИЦ]
      Обслуживание: сворачивает записи оборотов (по одной на счет и месяц), сразу
      собирает освободившиеся записи, пересчитывает статистику индексов и подгоняет кэш
      страниц к размеру базы (вся база и еще четверть, не меньше 16384 страниц и не больше
      четверти памяти машины; сам кэш только увеличивается).
      --cache задает число страниц кэша явно (от 2048 до 1048576).
      Кэш действует со следующего открытия базы первым пользователем.
      Запускайте время от времени (например, ночью); работать с базой при этом можно.
      Записи оборотов, которые в это время сворачивает другое подключение, оставляются
      ему: остальная работа выполняется, команда сообщает, сколько оставлено, и
      завершается с кодом 1 — повторите ее позже.

  check <база> [--repair]
      Проверка базы: записи оборотов и суммы документов пересчитываются по проводкам,
      проверяются сходимость оборотной ведомости, счетчик объема учета и подчинение
      счетов (субсчет только у своего счета, без субсчетов у субсчетов, забалансовые
      счета только в забалансовых разделах). Каждое расхождение выводится строкой; код
      выхода 1, если они есть, иначе 0. С --repair записи оборотов и сумм документов
      строятся заново по проводкам (подчинение счетов только показывается: исправьте
      его в плане счетов); код выхода 1, если после этого расхождения остались.

  export-ledger <база> <журнал.ledger> [--from ДАТА] [--to ДАТА] [--force]
      Выгружает проводки в текстовый журнал формата ledger-cli (даты ДД.ММ.ГГГГ или
      ГГГГ-ММ-ДД), суммы — с четырьмя знаками после точки, как в базе. Начальные остатки —
      первой записью накануне первого дня выгрузки. Журнал доступен только владельцу.
      Существующий файл заменяется только с --force, и лишь когда выгрузка завершена;
      файл базы данных (и сама выгружаемая база) не заменяется никогда.

Базу можно указать файлом (встроенный Firebird) или как хост[/порт]:/путь (сервер; имя
пользователя из ISC_USER, пароль из ISC_PASSWORD или по запросу).

Коды завершения: 0 — команда выполнена; 1 — команда не выполнена (ошибка базы данных,
файла или данных); 2 — неверная командная строка (неизвестная команда или параметр,
недопустимое значение параметра).
)";

// What parse() makes of the words after the command; option names are kept without their leading
// dashes. values holds a list for each option because --database and --param may be repeated. A
// name enters values only together with a value, so a list found there is never empty and
// constLast() in value() has an element to return.
struct Args {
    QStringList positional;
    QMap<QString, QStringList> values;
    QSet<QString> flags;

    bool has(const QString& name) const { return flags.contains(name) || values.contains(name); }
    // When an option is repeated the last one wins: "--user A --user B" gives B. Code that wants
    // them all reads values directly, as removeUser() does for --database.
    QString value(const QString& name, const QString& fallback = QString()) const {
        return values.contains(name) ? values.value(name).constLast() : fallback;
    }
};

// Options may be written "-name value", "--name value" or "--name=value".
Args parse(const QString& command, const QStringList& arguments, const QStringList& valueOptions,
           const QStringList& flagOptions) {
    // One pass over the words: each becomes a positional word, an option with its value or a flag,
    // and a word that fits none of these throws. The command name serves only the error texts.
    Args args;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Tested before the option lists, so such a word gets its own refusal text and not the
        // message about an unknown parameter. Passwords come from the environment or a prompt
        // instead.
        if (AdminPassword::IsPasswordOption(a)) {
            throw EUsage(AdminPassword::RefusalText());
        }
        // A lone "-" counts as positional. A negative number standing by itself starts with a dash
        // and is therefore looked up as an option name.
        if (!a.startsWith('-') || a == u"-") {
            args.positional.append(a);
            continue;
        }
        QString name = a;
        // Strips every leading dash, so "-alias" and "--alias" are the same option. A bare "--"
        // leaves an empty name, which is in no list and is reported as unknown. The original word
        // stays in a for the messages.
        while (name.startsWith('-')) {
            name.remove(0, 1);
        }
        QString inlineValue;
        const bool hasInline = name.contains('=');
        // Cuts at the first "=" only: "--param=KEY=a=b" gives the name "param" and the value
        // "KEY=a=b". "--from=" counts as given, with an empty value. The value must be taken
        // before name is shortened.
        if (hasInline) {
            inlineValue = name.section('=', 1);
            name = name.section('=', 0, 0);
        }
        if (valueOptions.contains(name)) {
            if (hasInline) {
                args.values[name].append(inlineValue);
            } else if (i + 1 < arguments.size()) {
                // The next word is consumed whatever it looks like, even with a leading dash:
                // "--seed -5" stores "-5", which number() then refuses as out of range. Moving i
                // forward keeps the word from being read again as positional.
                args.values[name].append(arguments[++i]);
            } else {
                throw EUsage(QStringLiteral("Для параметра %1 команды %2 не задано значение")
                                 .arg(a, command));
            }
        } else if (flagOptions.contains(name) && !hasInline) {
            args.flags.insert(name);
        } else {
            // A flag written with a value, such as "--force=1", also ends here, as does an option
            // that belongs to another command.
            throw EUsage(QStringLiteral("Неизвестный параметр %1 команды %2").arg(a, command));
        }
    }
    return args;
}

// The count includes an action word: "profile show NAME" and "user add NAME" both have two
// positional words. Too many words are refused as well as too few.
void expectPositional(const Args& args, int count, const QString& usage) {
    if (args.positional.size() != count) {
        throw EUsage(QStringLiteral("Неверный вызов. Формат: %1").arg(usage));
    }
}

// A number option within its documented range.
qint64 number(const Args& args, const QString& option, const QString& what, qint64 fallback,
              qint64 min, qint64 max) {
    // The fallback is returned without a range check. period() and maintain() rely on this: they
    // pass 0, which lies below their minimum and so can only mean that the option was not given.
    if (!args.has(option)) {
        return fallback;
    }
    const QString text = args.value(option);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // ok is false for empty text, for letters and for a number that does not fit 64 bits. Both
    // bounds are allowed values: with a minimum of 3, "--accounts 2" is refused and 3 passes.
    // Callers cast the result to int or quint32 without another check, so the maximum they pass
    // must fit that type.
    if (!ok || value < min || value > max) {
        throw EUsage(QStringLiteral("Параметр --%1 (%2): ожидается целое число от %3 до %4, а не "
                                    "«%5»")
                         .arg(option, what)
                         .arg(min)
                         .arg(max)
                         .arg(text));
    }
    return value;
}

// Tries the day-first form, then the ISO form: "01.02.2025" and "2025-02-01" both give 1 February.
// A day that does not exist, such as 31.02.2025, fails both and is a usage error. The argument
// what names the option in the message.
QDate date(const QString& text, const QString& what) {
    QDate d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid()) {
        d = QDate::fromString(text, Qt::ISODate);
    }
    if (!d.isValid()) {
        throw EUsage(QStringLiteral("Неверная дата %1 «%2»: ожидается ДД.ММ.ГГГГ или ГГГГ-ММ-ДД")
                         .arg(what, text));
    }
    return d;
}

// Tells "host:/path" from a file by the place of the first colon. "srv:/data/a.fdb" has it at
// index 3 and is a server; "/data/a:b.fdb" starts with a slash and is a file; "x:/a.fdb" has it at
// index 1 and is a file too. login(), profile() and upgrade() all decide by this test whether to
// look for a file or ask for a password, so they must go on sharing it.
bool isServerPath(const QString& database) {
    const int colon = database.indexOf(':');
    return colon > 1 && !database.startsWith('/');
}

// Who opens the database. For a file the password stays empty, because login() fills it for a
// server path only.
struct Login {
    QString user;
    QString password;
};

// The login for a database of the command line: ISC_USER (SYSDBA when unset); a server also
// wants the password, from ISC_PASSWORD or asked for. A file must exist.
Login login(const QString& database) {
    // Only a file can be looked up from here; a server path names a file on the server's machine.
    // A mistyped file name is thus reported with its path before the engine is involved.
    if (!isServerPath(database) && !QFileInfo::exists(database)) {
        throw Exception(QStringLiteral("Файл базы данных %1 не найден").arg(database));
    }
    Login l;
    // SYSDBA stands in only when ISC_USER is not set at all. A variable that is set but empty
    // gives an empty user name.
    l.user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    if (isServerPath(database)) {
        l.password = AdminPassword::Obtain("ISC_PASSWORD",
                                           QStringLiteral("Пароль пользователя %1").arg(l.user));
    }
    return l;
}

// Opens the database for the commands that run their own statements or hand a connection on:
// period(), initMode() and check(). RequireLedger() runs on the new connection before the caller
// gets it. No transaction is begun here; period() and initMode() call Begin() themselves. The
// caller owns the connection.
std::unique_ptr<LedgerConnection> connect(const QString& database) {
    const Login l = login(database);
    auto c = std::make_unique<LedgerConnection>(database, l.user, l.password);
    RequireLedger(*c, database);
    return c;
}

// --- create ---------------------------------------------------------------------------------

// Removes the draft folders of `vesk-admin create` runs in `folder` that ended without
// cleaning up (killed, or the machine went down): those of this user whose process is gone.
void removeAbandonedDrafts(const QString& folder) {
    // Takes the process number out of the folder name: ".vesk-create-4711-Ab12Cd" gives 4711. The
    // pattern and the filter below must stay in step with the name that create() gives its
    // QTemporaryDir, or old folders are no longer found.
    static const QRegularExpression draft(QStringLiteral("^\\.vesk-create-(\\d+)-"));
    // The names begin with a dot, so without QDir::Hidden the list would leave them out.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral(".vesk-create-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const auto m = draft.match(entry.fileName());
        // Three reasons to leave an entry alone: its name carries no process number, it is a link,
        // or it belongs to another user. A link would lead the recursive removal into the folder
        // it points to.
        if (!m.hasMatch() || entry.isSymLink() || entry.ownerId() != ::getuid()) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(m.captured(1).toLongLong());
        // Signal 0 is not delivered; the call only tells whether the process exists. Success means
        // it does, and EPERM means it does under another user. When the number has since been
        // given to some other process, the folder stays until a later run finds that number free.
        if (pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM)) {
            continue;  // still running
        }
        // Only litter: a folder that cannot go now is tried again by the next run.
        QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

// The years a demo or generated ledger may be made for: its documents reach two years back and
// its periods stay within the periods' range.
constexpr int kFirstDemoYear = LedgerPeriods::kFirstYear + 2;
constexpr int kLastDemoYear = LedgerPeriods::kLastYear;

// Builds the new ledger as a draft beside its destination and renames it at the very end, so
// nothing appears under the requested name before the ledger is complete. The option checks come
// first and give exit code 2; a name already taken, a missing folder or a failed build gives 1.
int create(const QStringList& arguments, QTextStream& out) {
    const Args args = parse("create", arguments, {"transactions", "accounts", "seed", "date"},
                            {"empty", "demo", "generate"});
    expectPositional(args, 1, QStringLiteral("create <файл.fdb> --empty | --demo | --generate"));
    // Counts the modes instead of testing pairs: none gives 0 and two give 2, and both are refused
    // by the same test.
    const int modes = int(args.has("empty")) + int(args.has("demo")) + int(args.has("generate"));
    if (modes != 1) {
        throw EUsage(
            QStringLiteral("Укажите ровно один вид новой базы: --empty, --demo или "
                           "--generate"));
    }
    // Options that would have no effect in the chosen mode are refused rather than ignored, here
    // and for --date below.
    if (!args.has("generate") &&
        (args.has("transactions") || args.has("accounts") || args.has("seed"))) {
        throw EUsage(
            QStringLiteral("Параметры --transactions, --accounts и --seed относятся "
                           "только к --generate"));
    }
    if (args.has("empty") && args.has("date")) {
        throw EUsage(QStringLiteral("Параметр --date относится только к --demo и --generate"));
    }
    // The day the documents are made up to; today unless given.
    const QDate today = args.has("date") ? date(args.value("date"), QStringLiteral("--date"))
                                         : QDate::currentDate();
    // The limits hold for the current date as well as for --date. By the range in the help text,
    // 31.12.1901 is refused and 01.01.1902 is the first day accepted.
    if (today.year() < kFirstDemoYear || today.year() > kLastDemoYear) {
        throw EUsage(QStringLiteral("Дата --date должна лежать в %1–%2 годах, а не «%3»")
                         .arg(kFirstDemoYear)
                         .arg(kLastDemoYear)
                         .arg(args.value("date")));
    }
    GeneratedLedger::Options o;
    o.today = today;
    // The fallbacks are the values Options starts with, so an option left out keeps the
    // generator's own default. The upper bounds make the two casts lossless: 1000000 fits an int,
    // and the seed is limited to the largest quint32.
    if (args.has("generate")) {
        o.transactions = number(args, "transactions", QStringLiteral("число проводок"),
                                o.transactions, 0, 100000000);
        o.accounts = static_cast<int>(
            number(args, "accounts", QStringLiteral("число счетов"), o.accounts, 3, 1000000));
        o.seed = static_cast<quint32>(number(args, "seed", QStringLiteral("начальное число"),
                                             o.seed, 0, std::numeric_limits<quint32>::max()));
    }
    const QString path = QFileInfo(args.positional[0]).absoluteFilePath();
    // An early test, so that a long build is not started for a name already taken. It does not
    // settle the matter, since a file may appear during the build; the rename at the end decides.
    if (QFileInfo::exists(path)) {
        throw Exception(QStringLiteral("Файл %1 уже существует: новая база данных не создана. "
                                       "Выберите другое имя или удалите файл.")
                            .arg(path));
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        throw Exception(QStringLiteral("Папка %1 не существует").arg(folder));
    }
    // The engine creates its files readable by its group; the ledger is made in a folder only
    // its owner can enter, then closed to everybody else and moved into place. A failure
    // leaves nothing behind; a run that was killed leaves its folder, which the next run in the
    // same folder removes (the folder names the process that made it).
    removeAbandonedDrafts(folder);
    // The folder lies beside the destination, which keeps both in one directory tree and lets the
    // last step be a plain rename. QTemporaryDir fills in the XXXXXX and deletes the folder with
    // its contents when it goes out of scope, also when an exception leaves this function. The
    // process number in the name is what removeAbandonedDrafts() reads back.
    QTemporaryDir work(QDir(folder).filePath(
        QStringLiteral(".vesk-create-%1-XXXXXX").arg(QCoreApplication::applicationPid())));
    if (!work.isValid()) {
        throw Exception(QStringLiteral("Не удается создать файл в папке %1: нет права записи в нее")
                            .arg(folder));
    }
    const QString draft = work.filePath(QFileInfo(path).fileName());
    // The success text is put together here but printed only after the rename, so a failure in the
    // last steps is not preceded by a message that the database was created.
    QString done;
    if (args.has("empty")) {
        LedgerSchema::CreateEmptyLedger(draft);
        done = QStringLiteral("Создана пустая база данных %1\n").arg(path);
    } else if (args.has("demo")) {
        DemoLedger::Create(draft, today);
        done = QStringLiteral("Создана демонстрационная база данных %1\n").arg(path);
    } else {
        // Each progress line is flushed at once; otherwise the stream could hold the lines back
        // until the long run is over.
        const GeneratedLedger::Result r = GeneratedLedger::Create(draft, o, [&](qint64 count) {
            out << QStringLiteral("  проводок: %1\n").arg(count);
            out.flush();
        });
        done = QStringLiteral(
                   "Создана база данных %1: счетов %2, документов %3, проводок %4 за "
                   "%5 с (%6 проводок/с)\n")
                   .arg(path)
                   .arg(r.accounts)
                   .arg(r.documents)
                   .arg(r.transactions)
                   .arg(r.seconds, 0, 'f', 2)
                   .arg(qRound64(r.Rate()));
    }
    // The user and password are empty because the draft is a local file. This is done while the
    // file still lies in its own folder, so the cache size is already set when the ledger becomes
    // visible.
    if (!args.has("generate")) {
        // The generator fits the cache to what it made.
        LedgerMaintenance::SetCachePages(draft, QString(), QString(),
                                         LedgerMaintenance::kNewLedgerCachePages);
    }
    // This sets all the permission bits, not just some of them: the file ends as 0600 whatever the
    // engine gave it, and the rename keeps that.
    if (!QFile::setPermissions(draft, QFile::ReadOwner | QFile::WriteOwner)) {
        throw Exception(
            QStringLiteral("Не удается закрыть файл %1 от других пользователей").arg(path));
    }
    // QFile::rename() does not overwrite: it returns false when the destination exists. That is
    // what protects a file that appeared during the build. The second look at the path only picks
    // the fitting message.
    if (!QFile::rename(draft, path)) {
        throw Exception(
            QFileInfo::exists(path)
                ? QStringLiteral("Файл %1 появился, пока создавалась база данных: "
                                 "новая база данных не сохранена")
                      .arg(path)
                : QStringLiteral("Не удается переместить новую базу данных в %1").arg(path));
    }
    out << done;
    return 0;
}

// --- profile --------------------------------------------------------------------------------

void printProfile(QTextStream& out, const TProfile& p) {
    // Prints the profile in the manner of an ini section: the name in brackets, the driver, then
    // one parameter to a line. A shared profile also names the system file it was read from.
    out << QStringLiteral("[%1]%2\n")
               .arg(p.Name, p.System
                                ? QStringLiteral("  (общий: %1)").arg(Profiles::SystemFileName())
                                : QString());
    out << "DRIVER=" << p.Driver << "\n";
    for (const QString& param : p.Params) {
        out << param << "\n";
    }
}

// Handles the four profile actions. The action itself is the first positional word, so each branch
// checks the count for its own form: 1 for list, 2 for those that take a name.
int profile(const QStringList& arguments, QTextStream& out) {
    const Args args = parse("profile", arguments, {"database", "user", "driver", "param"}, {});
    const QString usage = QStringLiteral(
        "profile list | show <имя> | add <имя> --database <база> "
        "[--user ИМЯ] | remove <имя>");
    if (args.positional.isEmpty()) {
        throw EUsage(QStringLiteral("Неверный вызов. Формат: %1").arg(usage));
    }
    const QString action = args.positional[0];
    if (action == u"list") {
        expectPositional(args, 1, usage);
        const QList<TProfile> all = Profiles::List();
        if (all.isEmpty()) {
            out << QStringLiteral("Профилей нет (файл %1)\n").arg(Profiles::FileName());
        }
        // The fields are separated by tabs and the mark of a shared profile comes last, so the
        // first three columns stay in place for both kinds.
        for (const TProfile& p : all) {
            out << p.Name << "\t" << p.Driver << "\t" << p.Param("SERVER NAME")
                << (p.System ? QStringLiteral("\tобщий") : QString()) << "\n";
        }
        return 0;
    }
    if (action == u"show") {
        expectPositional(args, 2, usage);
        printProfile(out, Profiles::Find(args.positional[1]));
        return 0;
    }
    if (action == u"remove") {
        expectPositional(args, 2, usage);
        Profiles::Remove(args.positional[1]);
        out << QStringLiteral("Профиль «%1» удален\n").arg(args.positional[1]);
        return 0;
    }
    if (action == u"add") {
        expectPositional(args, 2, usage);
        if (!args.has("database")) {
            throw EUsage(
                QStringLiteral("Для профиля не указана база данных: --database <файл "
                               "или сервер:/путь>"));
        }
        const QString name = args.positional[1];
        // The list holds shared profiles too, hence the test of System: a shared profile of the
        // same name does not stop the user from adding their own. Names that differ only in case
        // count as the same.
        const QList<TProfile> own = Profiles::List();
        for (const TProfile& p : own) {
            if (!p.System && p.Name.compare(name, Qt::CaseInsensitive) == 0) {
                throw Exception(QStringLiteral("Профиль «%1» уже есть; чтобы изменить его, "
                                               "удалите его и добавьте заново")
                                    .arg(name));
            }
        }
        TProfile p;
        p.Name = name;
        // Upper case is needed because upgrade() compares the driver with "INTRBASE" exactly;
        // "--driver intrbase" is stored in the form it accepts.
        p.Driver = args.value("driver", "INTRBASE").toUpper();
        QString database = args.value("database");
        // A relative file name would depend on the folder from which the profile is later used, so
        // it is made absolute now. A server path is stored as given, since it has no meaning in
        // the local file system.
        if (!isServerPath(database)) {
            database = QFileInfo(database).absoluteFilePath();
        }
        p.SetParam("SERVER NAME", database);
        p.SetParam("USER NAME", args.value("user", "SYSDBA"));
        for (const QString& param : args.values.value("param")) {
            const int eq = param.indexOf('=');
            // Refuses text without "=" (index -1) and text with an empty key (index 0). The split
            // is at the first "=" and only the key is trimmed: "KEY = a=b" gives the key "KEY" and
            // the value " a=b", with its leading space.
            if (eq <= 0) {
                throw EUsage(QStringLiteral("Параметр профиля «%1» должен иметь вид КЛЮЧ=значение")
                                 .arg(param));
            }
            p.SetParam(param.left(eq).trimmed(), param.mid(eq + 1));
        }
        // Saving comes after all parameters have been checked, so a malformed --param leaves the
        // stored profiles as they were.
        Profiles::Save(p);
        out << QStringLiteral("Профиль «%1» сохранен в %2\n").arg(name, Profiles::FileName());
        return 0;
    }
    throw EUsage(QStringLiteral("Неизвестное действие «%1». Формат: %2").arg(action, usage));
}

// --- user -----------------------------------------------------------------------------------

// Grants live in each ledger, not on the server: a user of the same name created later would
// inherit them. They are revoked in every ledger named (and checked gone) before the user is
// dropped.
int removeUser(const Args& args, const QString& name, const QString& admin, QTextStream& out) {
    // All the --database values are wanted here, in the order they were typed. An option left out
    // gives an empty list, which is refused because the grants could not be looked for.
    const QStringList ledgers = args.values.value("database");
    if (ledgers.isEmpty()) {
        throw EUsage(
            QStringLiteral("Для удаления пользователя укажите его базы учета: --database база "
                           "(по одной на базу; если баз учета нет — --database security.db). "
                           "Права пользователя хранятся в каждой базе и снимаются вместе с ним."));
    }
    const QString adminPassword = AdminPassword::Obtain(
        "ISC_PASSWORD", QStringLiteral("Пароль администратора %1").arg(admin));
    const QString server = args.value("server");
    for (const QString& ledger : ledgers) {
        // The name goes into the statement text as it is, since a user name cannot be a bound
        // parameter there. The caller must therefore have matched it against the identifier
        // pattern, as user() does.
        LedgerConnection c(server + ':' + ledger, admin, adminPassword);
        c.Begin();
        c.Run(QStringLiteral("REVOKE ALL ON ALL FROM USER %1").arg(name),
              QStringLiteral("права пользователя %1 в базе %2").arg(name, ledger));
        // The revoke is committed before the count, which runs in a transaction of its own and so
        // looks at the committed state of the ledger.
        c.Commit();
        c.Begin();
        // An unquoted name in SQL is stored in upper case, while a bound parameter is compared as
        // it stands. For the user "ivan" the grants are recorded under "IVAN", so without
        // toUpper() the count would be 0 and the check would pass for nothing.
        const int left = c.Scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES "
                                                 "WHERE RDB$USER = ? AND RDB$USER_TYPE = 8"),
                                  {name.toUpper()})
                             .toInt();
        c.Commit();
        // A REVOKE takes back what its own grantor gave, so grants made by somebody else can be
        // left. Stopping here keeps the user on the server. Ledgers handled earlier in the loop
        // have been committed and stay without the grants.
        if (left > 0) {
            throw Exception(QStringLiteral("В базе %1 у пользователя %2 остались права (%3), "
                                           "выданные не администратором %4: пользователь не "
                                           "удален. Снимите их от имени выдавшего.")
                                .arg(ledger, name)
                                .arg(left)
                                .arg(admin));
        }
    }
    // Users belong to the server, so one connection to any of its databases is enough, and the
    // last one named is used. This must follow the whole loop: an exception for one ledger has to
    // leave the user in existence.
    LedgerConnection c(server + ':' + ledgers.constLast(), admin, adminPassword);
    c.Begin();
    c.Run(QStringLiteral("DROP USER %1").arg(name), QStringLiteral("пользователь %1").arg(name));
    c.Commit();
    out << QStringLiteral("Пользователь %1 удален; его права сняты в базах: %2\n")
               .arg(name, ledgers.join(QStringLiteral(", ")));
    return 0;
}

// Handles add, password and remove. The name and the server are checked for all three before the
// work divides, and removeUser() depends on that. For add and password one statement is built and
// run on a single connection.
int user(const QStringList& arguments, QTextStream& out) {
    const Args args =
        parse("user", arguments, {"server", "database", "admin", "first-name", "last-name"}, {});
    const QString usage = QStringLiteral("user add|password|remove <имя> --server хост[/порт]");
    expectPositional(args, 2, usage);
    const QString action = args.positional[0];
    if (action != u"add" && action != u"password" && action != u"remove") {
        throw EUsage(QStringLiteral("Неизвестное действие «%1». Формат: %2").arg(action, usage));
    }
    const QString name = args.positional[1];
    // The name is placed unquoted in SQL text, so only a plain identifier is let through: a letter
    // and up to 30 more characters, 31 in all. "ivan_2" passes, "2ivan" and "ivan-2" do not.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    if (!identifier.match(name).hasMatch()) {
        throw EUsage(QStringLiteral("Недопустимое имя пользователя «%1»: латинские буквы, цифры, "
                                    "«_» и «$», начиная с буквы, не длиннее 31 знака")
                         .arg(name));
    }
    if (!args.has("server")) {
        throw EUsage(QStringLiteral("Не указан сервер: --server хост[/порт]"));
    }
    // Only a host with an optional numeric port is accepted, as in "srv/3051". A colon is not in
    // the set, because the code adds it itself between the server and the database.
    static const QRegularExpression server(QStringLiteral("^[A-Za-z0-9_.\\-]+(/[0-9]+)?$"));
    if (!server.match(args.value("server")).hasMatch()) {
        throw EUsage(QStringLiteral("Неверный сервер «%1»: ожидается хост или хост/порт")
                         .arg(args.value("server")));
    }
    // Makes an SQL string literal by doubling each single quote: O'Neil becomes 'O''Neil'. The
    // inner QString(text) is a copy, needed because replace() changes the string it is called on.
    // The password and both names pass through it.
    auto quoted = [](const QString& text) { return "'" + QString(text).replace("'", "''") + "'"; };
    const QString admin =
        args.value("admin", qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")));
    if (action == u"remove") {
        return removeUser(args, name, admin, out);
    }
    // The new user's password is obtained before the administrator's. When neither variable is
    // set, this is the order in which the two questions appear.
    const QString password = AdminPassword::Obtain(
        "VESK_NEW_PASSWORD", QStringLiteral("Новый пароль пользователя %1").arg(name), true);
    if (password.isEmpty()) {
        throw Exception(QStringLiteral("Пароль пользователя не может быть пустым"));
    }
    // The form of arg() with three arguments fills all places in one pass, so a password that
    // contains "%1" or "%2" goes into the statement unchanged.
    QString sql = QStringLiteral("%1 USER %2 PASSWORD %3")
                      .arg(action == u"add" ? "CREATE" : "ALTER", name, quoted(password));
    if (args.has("first-name")) {
        sql += " FIRSTNAME " + quoted(args.value("first-name"));
    }
    if (args.has("last-name")) {
        sql += " LASTNAME " + quoted(args.value("last-name"));
    }
    const QString adminPassword = AdminPassword::Obtain(
        "ISC_PASSWORD", QStringLiteral("Пароль администратора %1").arg(admin));
    // Without --database the statement runs on security.db. That case is also left out of the role
    // grant below, which asks whether the option was given.
    const QString database =
        args.value("server") + ':' + args.value("database", QStringLiteral("security.db"));
    LedgerConnection c(database, admin, adminPassword);
    // Creating the user and granting the role share one transaction. If the grant throws, Commit()
    // is not reached and the new user is not confirmed alone.
    c.Begin();
    c.Run(sql, QStringLiteral("пользователь %1").arg(name));
    // On a ledger (not the bare security database) a new user also gets the accountants' role.
    if (action == u"add" && args.has("database")) {
        c.Run(QStringLiteral("GRANT VESK_USER TO %1").arg(name),
              QStringLiteral("роль VESK_USER для %1").arg(name));
    }
    c.Commit();
    out << (action == u"add" ? QStringLiteral("Пользователь %1 создан\n")
                             : QStringLiteral("Пароль пользователя %1 изменен\n"))
               .arg(name);
    return 0;
}

// --- period, initmode ----------------------------------------------------------------------

int period(const QStringList& arguments, QTextStream& out) {
    // Lists the periods, selects the current one or adds a year; each run does exactly one of
    // these. The numbers are checked before connect(), so a wrong one is reported without a
    // question for the password.
    const Args args = parse("period", arguments, {"period", "set", "add-year"}, {"list"});
    const QString usage = QStringLiteral("period <база> --list | --set НОМЕР | --add-year ГГГГ");
    expectPositional(args, 1, usage);
    const bool set = args.has("set") || args.has("period");
    // --set and --period are two spellings of one option and count as one in the sum. The second
    // test is therefore needed to refuse both at once, when it would be unclear which number is
    // meant.
    if (int(args.has("list")) + int(set) + int(args.has("add-year")) != 1 ||
        (args.has("set") && args.has("period"))) {
        throw EUsage(
            QStringLiteral("Укажите одно из: --list, --set НОМЕР (или --period НОМЕР), "
                           "--add-year ГГГГ"));
    }
    const QString idOption = args.has("set") ? QStringLiteral("set") : QStringLiteral("period");
    // When neither spelling was given the result is 0, which cannot be typed because the minimum
    // is 1. The year below works the same way. Both are used only in the branch whose option was
    // given.
    const int id = static_cast<int>(number(args, idOption, QStringLiteral("номер периода"), 0, 1,
                                           std::numeric_limits<qint32>::max()));
    const int year = static_cast<int>(number(args, "add-year", QStringLiteral("год"), 0,
                                             LedgerPeriods::kFirstYear, LedgerPeriods::kLastYear));
    auto c = connect(args.positional[0]);
    c->Begin();
    if (args.has("add-year")) {
        const QList<LedgerPeriods::Period> added = LedgerPeriods::AddYear(*c, year);
        c->Commit();
        // The range in the message is made from the first and the last period of the returned
        // list, so it needs a list that is not empty.
        out << QStringLiteral(
                   "Добавлены периоды %1 года: год, 4 квартала и 12 месяцев (номера "
                   "%2–%3)\n")
                   .arg(year)
                   .arg(added.constFirst().id)
                   .arg(added.constLast().id);
        return 0;
    }
    // Read before the branches split, but only the list uses it. It may be null when no period has
    // been chosen yet; the list then marks no line.
    const QVariant current =
        c->Scalar(QStringLiteral("SELECT PERIOD FROM MODULE WHERE MODID = 'S'"));
    if (args.has("list")) {
        // Sorting by the start date and then by the later end puts a longer period before the
        // shorter ones that begin with it. For 1 January the year (to 31.12) comes first, then the
        // first quarter (to 31.03), then January (to 31.01). PERID settles the order of equal
        // dates.
        LedgerQuery q =
            c->Prepare(QStringLiteral("SELECT PERID, ONDAY, REPDATE1, REPDATE2, NAME FROM PERIOD "
                                      "ORDER BY REPDATE1, REPDATE2 DESC, PERID"));
        q.Exec();
        while (q.Next()) {
            // The null test is needed because a null converts to 0 and would mark a period
            // numbered 0 as current.
            const bool isCurrent = !current.isNull() && q.Value(0).toInt() == current.toInt();
            out << (isCurrent ? "* " : "  ") << q.Value(0).toInt() << "\t" << q.Value(1).toString()
                << "\t" << q.Value(2).toDate().toString("dd.MM.yyyy") << " – "
                << q.Value(3).toDate().toString("dd.MM.yyyy") << "\t" << q.Value(4).toString()
                << "\n";
        }
        c->Commit();
        return 0;
    }
    const QVariant name =
        c->Scalar(QStringLiteral("SELECT NAME FROM PERIOD WHERE PERID = ?"), {id});
    // The period is looked up before the module row is changed, so a number that is not in the
    // list cannot become the current one. The name found is used again in the final message.
    if (!name.isValid()) {
        throw Exception(QStringLiteral("Периода с номером %1 нет; список периодов: vesk-admin "
                                       "period <база> --list")
                            .arg(id));
    }
    LedgerQuery q = c->Prepare(QStringLiteral("UPDATE MODULE SET PERIOD = ? WHERE MODID = 'S'"));
    q.Exec({id});
    // No row changed means that the module row "S" does not exist yet. It is then inserted with
    // the chosen period and with the entry of opening balances switched off. Both statements
    // belong to the same transaction.
    if (q.RowsAffected() == 0) {
        c
            ->Prepare(QStringLiteral(
                "INSERT INTO MODULE (MODID, NAME, PERIOD, INITMODE) VALUES ('S', ?, ?, '0')"))
            .Exec({QStringLiteral("Синтетический учет"), id});
    }
    c->Commit();
    out << QStringLiteral("Текущий период: %1 (%2)\n").arg(name.toString()).arg(id);
    return 0;
}

int initMode(const QStringList& arguments, QTextStream& out) {
    const Args args = parse("initmode", arguments, {}, {});
    expectPositional(args, 2, QStringLiteral("initmode <база> on|off"));
    // The word is compared in lower case, so "ON" works too; the error message shows it as it was
    // typed.
    const QString mode = args.positional[1].toLower();
    if (mode != u"on" && mode != u"off") {
        throw EUsage(QStringLiteral("Режим ввода начальных остатков задается словом on или off, "
                                    "а не «%1»")
                         .arg(args.positional[1]));
    }
    auto c = connect(args.positional[0]);
    c->Begin();
    LedgerQuery q = c->Prepare(QStringLiteral("UPDATE MODULE SET INITMODE = ? WHERE MODID = 'S'"));
    q.Exec({mode == u"on" ? "1" : "0"});
    // Unlike period(), this does not insert a missing row: such a row would have no current
    // period, so the user is sent to choose one first. The exception leaves before Commit().
    if (q.RowsAffected() == 0) {
        throw Exception(
            QStringLiteral("В базе данных нет строки модуля «S»: сначала выберите "
                           "текущий период (vesk-admin period)"));
    }
    c->Commit();
    out << (mode == u"on" ? QStringLiteral("Режим ввода начальных остатков включен\n")
                          : QStringLiteral("Режим ввода начальных остатков выключен\n"));
    return 0;
}

// --- upgrade --------------------------------------------------------------------------------

int upgrade(const QString& command, const QStringList& arguments, QTextStream& out) {
    // The command word is passed in because "upgrade" and "r" share this function, and the
    // messages should show the one that was typed.
    const Args args = parse(command, arguments, {"alias", "user"}, {"v", "verbose"});
    expectPositional(
        args, 1,
        QStringLiteral("%1 <сценарий.rSql> -alias ПРОФИЛЬ [-user ПОЛЬЗОВАТЕЛЬ] [-v]").arg(command));
    if (!args.has("alias")) {
        throw EUsage(QStringLiteral("Не указан профиль базы данных: -alias ПРОФИЛЬ"));
    }
    // The script is read before the profile is looked up and the password obtained, so an error in
    // reading it is reported first and without any question.
    const ScriptUpgrade::Script script = ScriptUpgrade::ReadFile(args.positional[0]);
    const TProfile p = Profiles::Find(args.value("alias"));
    if (p.Driver != u"INTRBASE") {
        throw Exception(QStringLiteral("Профиль «%1» не описывает базу Firebird (драйвер %2)")
                            .arg(p.Name, p.Driver));
    }
    const QString database = p.Param("SERVER NAME");
    if (database.isEmpty()) {
        throw Exception(
            QStringLiteral("В профиле «%1» не указан параметр SERVER NAME").arg(p.Name));
    }
    // The user is taken from -user, else from the profile, else from ISC_USER, else SYSDBA. A
    // profile entry that is present but empty counts as missing. This order is why login() is not
    // used here: it knows nothing of the profile.
    const QString userName = args.value("user", p.Param("USER NAME").isEmpty()
                                                    ? qEnvironmentVariable("ISC_USER", "SYSDBA")
                                                    : p.Param("USER NAME"));
    QString password;
    if (isServerPath(database)) {
        password = AdminPassword::Obtain("ISC_PASSWORD",
                                         QStringLiteral("Пароль пользователя %1").arg(userName));
    } else if (!QFileInfo::exists(database)) {
        throw Exception(
            QStringLiteral("Файл базы данных %1 профиля «%2» не найден").arg(database, p.Name));
    }
    const bool verbose = args.has("v") || args.has("verbose");
    // Two callbacks are handed over: the first reports the plan, the second a single statement.
    // They hold references to the local variables of this function, so they must not be kept after
    // Apply() returns.
    const ScriptUpgrade::Result r = ScriptUpgrade::Apply(
        database, userName, password, script,
        [&](const ScriptUpgrade::Result& plan) {
            // A resumed run counts what is already done from the first statement still to run:
            // with 10 statements and first equal to 4, it reports 3 of 10 done and continues from
            // 4. The path of the backup is printed only for a run that starts from the beginning.
            if (plan.resumed) {
                out << QStringLiteral(
                           "Продолжение перехода базы данных «%1» на версию %2: "
                           "выполнено команд %3 из %4, выполняются команды с %5\n")
                           .arg(p.Name, plan.newVersion)
                           .arg(plan.first - 1)
                           .arg(plan.statements)
                           .arg(plan.first);
            } else {
                out << QStringLiteral(
                           "Обновление структуры базы данных «%1» до версии %2: "
                           "команд %3\n")
                           .arg(p.Name, plan.newVersion)
                           .arg(plan.statements);
                out << QStringLiteral(
                           "Копия базы данных до обновления: %1 (восстановление: gbak -c)\n")
                           .arg(plan.backup);
            }
            out.flush();
        },
        [&](int i, const QString& s) {
            // Only the first line of a statement is shown, so a long procedure body takes one line
            // of output. The flush lets the reader see how far the run has come if it stops.
            if (verbose) {
                out << QStringLiteral("[%1/%2] %3\n")
                           .arg(i)
                           .arg(script.statements.size())
                           .arg(s.section('\n', 0, 0).trimmed());
                out.flush();
            }
        });
    out << QStringLiteral("Готово: версия %1 -> %2\n").arg(r.oldVersion, r.newVersion);
    return 0;
}

// --- check ----------------------------------------------------------------------------------

int check(const QStringList& arguments, QTextStream& out) {
    const Args args = parse("check", arguments, {}, {"repair"});
    expectPositional(args, 1, QStringLiteral("check <база> [--repair]"));
    auto c = connect(args.positional[0]);
    const LedgerCheck::Result r = LedgerCheck::Run(*c, args.has("repair"));
    // Without --repair the output is the differences; with it the repairs made are listed after
    // them. The lines come ready from LedgerCheck and are printed as they are.
    for (const QString& line : r.differences + r.repairs) {
        out << line << "\n";
    }
    // What decides the outcome: after a repair only what is still wrong, otherwise all that was
    // found. With 3 differences of which 1 remains after --repair, the 3 lines are printed, then
    // the repairs, then the remaining line under its own heading, and the final count is 1.
    const QStringList& left = args.has("repair") ? r.remaining : r.differences;
    if (args.has("repair") && !left.isEmpty()) {
        out << QStringLiteral("Осталось исправить вручную:\n");
        for (const QString& line : left) {
            out << line << "\n";
        }
    }
    out << (left.isEmpty() ? QStringLiteral("Расхождений нет\n")
                           : QStringLiteral("Расхождений: %1\n").arg(left.size()));
    // The exit code follows the same list, so a repair that settled everything returns 0 although
    // differences had been found. A script can rely on the code without reading the text.
    return left.isEmpty() ? 0 : 1;
}

// --- export-ledger --------------------------------------------------------------------------

int exportLedger(const QStringList& arguments, QTextStream& out) {
    // Only gathers the options and the login; the database is opened by ExportToFile(). That is
    // why it calls login() and not connect().
    const Args args = parse("export-ledger", arguments, {"from", "to"}, {"force"});
    expectPositional(args, 2,
                     QStringLiteral("export-ledger <база> <журнал.ledger> [--from ДАТА] [--to "
                                    "ДАТА] [--force]"));
    LedgerJournalExport::Options o;
    o.overwrite = args.has("force");
    if (args.has("from")) {
        o.from = date(args.value("from"), "--from");
    }
    if (args.has("to")) {
        o.to = date(args.value("to"), "--to");
    }
    // The dates are compared only when both were given; one that was left out stays an invalid
    // QDate. Equal dates pass and mean a single day.
    if (o.from.isValid() && o.to.isValid() && o.from > o.to) {
        throw EUsage(QStringLiteral("Дата --from позже даты --to"));
    }
    const QString database = args.positional[0];
    // Comes after the date checks because it may ask for a password. For a file it also makes sure
    // that the database exists before the export starts.
    const Login l = login(database);
    o.user = l.user;
    o.password = l.password;
    const auto r = LedgerJournalExport::ExportToFile(database, args.positional[1], o);
    out << QStringLiteral("Выгружено проводок: %1 в %2\n").arg(r.entries).arg(args.positional[1]);
    return 0;
}

}  // namespace

// Runs the maintenance and reports what it did. It passes the path and login on instead of opening
// a connection, and it prints the full report before it decides whether the run counts as
// complete.
int maintain(const QStringList& arguments, QTextStream& out) {
    const Args args = parse("maintain", arguments, {"cache"}, {});
    expectPositional(args, 1, QStringLiteral("maintain <база> [--cache СТРАНИЦ]"));
    // 0 means that no size was requested. It cannot be typed, since "--cache 0" is below
    // kMinCachePages and is refused, so the two cases do not get mixed up.
    const int cache = static_cast<int>(number(args, "cache", QStringLiteral("кэш страниц"), 0,
                                              LedgerMaintenance::kMinCachePages,
                                              LedgerMaintenance::kMaxCachePages));
    const QString database = args.positional[0];
    const Login l = login(database);
    const LedgerMaintenance::Result r = LedgerMaintenance::Run(database, l.user, l.password, cache);
    out << QStringLiteral("Свернуто записей оборотов: %1; статистика пересчитана для %2 индексов\n")
               .arg(r.folded)
               .arg(r.indexes);
    // Three outcomes: the counter was not recounted because others were connected, it was
    // recounted and agreed, or it was corrected. alone must be tested first, because without a
    // recount the two numbers say nothing about each other.
    out << (!r.capacity.alone
                ? QStringLiteral("Счетчик объема учета не пересчитан: с базой работают другие "
                                 "подключения\n")
            : r.capacity.recounted == r.capacity.counted
                ? QStringLiteral("Счетчик объема учета: %1 руб. (без изменений)\n")
                      .arg(r.capacity.recounted)
                : QStringLiteral("Счетчик объема учета: %1 -> %2 руб.\n")
                      .arg(r.capacity.counted)
                      .arg(r.capacity.recounted));
    out << (r.cacheAfter == r.cacheBefore
                ? QStringLiteral("Кэш страниц: %1 (без изменений)\n").arg(r.cacheAfter)
                : QStringLiteral("Кэш страниц: %1 -> %2 (с следующего открытия базы)\n")
                      .arg(r.cacheBefore)
                      .arg(r.cacheAfter));
    // Thrown only after the whole report, because the rest of the work has been done and should be
    // seen. The exception serves to give exit code 1, so that a scheduled job can tell that the
    // run has to be repeated.
    if (r.skipped > 0) {
        throw Exception(QStringLiteral("Свернуты не все записи оборотов: оставлено другому "
                                       "подключению, которое их сейчас сворачивает: %1 (счет за "
                                       "месяц или документ). Повторите обслуживание позже.")
                            .arg(r.skipped));
    }
    return 0;
}

int RunAdminCommand(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    // value(0) gives an empty string when there are no arguments, where operator[] would be out of
    // range. mid(1) is likewise empty then.
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    try {
        if (command.isEmpty() || command == u"help" || command == u"--help" || command == u"-h") {
            out << QString::fromUtf8(HelpText);
            // Running the program without a command prints the same help as asking for it, but
            // counts as a wrong command line and returns 2.
            return command.isEmpty() ? 2 : 0;
        }
        if (command == u"create") {
            return create(rest, out);
        }
        if (command == u"profile") {
            return profile(rest, out);
        }
        if (command == u"user") {
            return user(rest, out);
        }
        if (command == u"period") {
            return period(rest, out);
        }
        if (command == u"initmode") {
            return initMode(rest, out);
        }
        if (command == u"upgrade" || command == u"r") {
            return upgrade(command, rest, out);
        }
        if (command == u"maintain") {
            return maintain(rest, out);
        }
        if (command == u"check") {
            return check(rest, out);
        }
        if (command == u"export-ledger") {
            return exportLedger(rest, out);
        }
        throw EUsage(QStringLiteral("Неизвестная команда «%1»").arg(command));
    } catch (const EUsage& e) {
        // EUsage is caught before Exception because it derives from it; in the other order each
        // usage error would return 1. Flushing out first keeps the output already produced ahead
        // of the error text when both go to one terminal.
        out.flush();
        err << QStringLiteral("Ошибка: %1\nСправка: vesk-admin help\n").arg(e.message());
        return 2;
    } catch (const Exception& e) {
        // The same order of output matters most for maintain() and upgrade(), whose reports or
        // progress come before the failure. Exceptions outside this family are not caught here and
        // go on to the caller.
        out.flush();
        err << QStringLiteral("Ошибка: %1\n").arg(e.message());
        return 1;
    }
}
