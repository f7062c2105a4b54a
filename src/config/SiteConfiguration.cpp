/*
 * Reads the site's INI configuration into the shared ProgramState: the configuration file path,
 * each base's configuration folder, the site record PbTParametresSite and the program's settings
 * names, creating folders as it reads them. InitGeneralSite drives start-up. It puts base 0's
 * folder in place through DetermineFichierSysteme and InitGeneralPath, then counts the bases. On a
 * multi-base site it lets the user pick one through chooseBase, which folds the pick into base 0
 * with a count of 1. It then fills each remaining base with loadBase. Each procedure of the public
 * interface defined here opens an ErrorTrap under its own name and marks its steps with at()
 * numbers.
 */
#include "config/SiteConfiguration.h"

#include "base/AppVersion.h"
#include "base/Blanks.h"
#include "base/ErrorTrap.h"
#include "base/NumberReading.h"
#include "base/TextFormat.h"
#include "base/TraceSink.h"
#include "config/IniAccess.h"
#include "model/Frm_Main.h"
#include "model/ProgramState.h"
#include "model/WindowFields.h"
#include "platform/DialogsHost.h"
#include "platform/EventPump.h"
#include "system/FileOperations.h"
#include "system/FolderChecks.h"
#include "system/SystemInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <array>

namespace {

const QString SiteSection = QStringLiteral("Site");
const QString ConfigGlobalKey = QStringLiteral("Dossier_Config_Global");
const QString NbBaseKey = QStringLiteral("NbBase");
const QString LibKey = QStringLiteral("Lib");
const QString ActifKey = QStringLiteral("Actif");
const QString SystemFileName = QStringLiteral("KZ3_Systeme.ini");
// The data file whose presence in Dossier_Data tells checkDataFolder that the folder holds the
// base's database.
const QString DataFileName = QStringLiteral("FRAD000") + QStringLiteral(".bt6");
const QString Crlf2 = QStringLiteral("\r\n\r\n");

// The key prefix of each sound kind, in kind order (kind 0 is music).
const std::array<QString, BaseParameters::NbSoundKinds> SoundPrefixes{
    QStringLiteral("Mus_"), QStringLiteral("Jin_"), QStringLiteral("Lin_"), QStringLiteral("Rub_"),
    QStringLiteral("Inf_"), QStringLiteral("Pre_"), QStringLiteral("Pub_"), QStringLiteral("Tmp_")};

QString publicName(const char* procedure) {
    return QStringLiteral("Lib_Public:") + QLatin1String(procedure);
}
QString siteName(const char* procedure) {
    return QStringLiteral("Lib_Site:") + QLatin1String(procedure);
}
QString twoDigits(int number) {
    return N2S(number, 2, 0, QStringLiteral("0"));
}
// Takes the 1-based base number, not an index: index 2 is section baseSection(3).
QString baseSection(int number) {
    return QStringLiteral("Base_") + twoDigits(number);
}
// A text that yields no number counts as false, as does 0; e.g. '1' is true.
bool isTrue(const QString& text) {
    return Val(text).value_or(0.0) != 0.0;
}
// Windows Vista and later; anything else counts as an old or unknown system.
bool currentWindows(qint32 version) {
    // E.g. 5 takes the old-system path of DetermineDossierConfig.
    return version >= 6 && version <= 11;
}

} // namespace

// m_legacy is declared after the members it receives, so m_registry and m_dialogs are bound before
// it is built; moving it above them in the class would hand it unbound references.
SiteConfiguration::SiteConfiguration(ProgramState& state, IniAccess& ini, FileOperations& files,
                                     FolderChecks& folders, SystemInfo& system,
                                     RegistryAccess& registry, const AppVersion& version,
                                     DialogsHost& dialogs, const Frm_Main& frmMain,
                                     TraceSink& trace, ErrorReporter& errors, EventPump& events)
    : m_state(state), m_ini(ini), m_files(files), m_folders(folders), m_system(system),
      m_registry(registry), m_version(version), m_dialogs(dialogs), m_frmMain(frmMain),
      m_trace(trace), m_errors(errors), m_events(events),
      m_legacy(state, ini, m_registry, m_dialogs, errors) {}

void SiteConfiguration::createFolder(const QString& folder) {
    m_folders.VerificationEtCreationRepertoire(folder, true);
}

// FolderFound gets a copy, so folder reaches createFolder as given, whatever the check does to its
// argument.
void SiteConfiguration::ensureFolder(const QString& folder) {
    QString probe = folder;
    if (!m_folders.FolderFound(probe)) {
        createFolder(folder);
    }
}

// Caches the path in PbSFichierConfig: only a call that finds it blank runs
// DetermineDossierConfig, with its legacy conversion on old systems.
QString SiteConfiguration::configFile() {
    if (isBlank(m_state.PbSFichierConfig)) {
        m_state.PbSFichierConfig = DetermineDossierConfig(1);
    }
    return m_state.PbSFichierConfig;
}

QString SiteConfiguration::DetermineDossierConfig(qint16 unused) {
    Q_UNUSED(unused);
    const QString caller = publicName("DetermineDossierConfig");
    ErrorTrap trap(m_errors, caller);
    trap.at(10);
    // The system is queried only while PbLVersionWindows is still 0; the check below reads that
    // field.
    if (m_state.PbLVersionWindows == 0) {
        m_system.GetOSDisplayString();
    }
    const QString config =
        m_state.PbSDossierApplication + QStringLiteral("Settings\\KZ3_Config.ini");
    if (currentWindows(m_state.PbLVersionWindows)) {
        // Read when it exists, never created nor converted here.
        return config;
    }
    // On an old or unknown system, the file's folder is created. If the file is missing, it is
    // built from the legacy layout under the Windows folder before being returned.
    trap.at(20);
    RepFicExt parts;
    EclateRepFicExt(config, parts);
    createFolder(parts.Rep);
    trap.at(30);
    if (!m_files.File_Exist(config, caller, false)) {
        trap.at(40);
        m_legacy.convert(config, SystemInfo::GetWinDir(), caller);
    }
    trap.at(50);
    // Runs on every call on such a system, whether or not a conversion just happened.
    m_legacy.themeAdvice(config, m_frmMain.Caption.text());
    return config;
}

QString SiteConfiguration::DetermineDossierConfig_Bases_Dossier(const QString& file, qint16 base,
                                                                bool baseFirst) {
    ErrorTrap trap(m_errors, publicName("DetermineDossierConfig_Bases_Dossier"));
    trap.at(10);
    const auto baseValue = [&] {
        return m_ini.LectureIni(file, baseSection(base), ConfigGlobalKey,
                                QStringLiteral("C:\\Mirevox\\Ondelia\\Config\\"));
    };
    const auto siteValue = [&] { return m_ini.LectureIni(file, SiteSection, ConfigGlobalKey, {}); };
    // Whichever key is read first, the other is read only when the first comes back blank. The
    // base key defaults to the fixed Config folder and the site key to empty text. CheckRep is
    // applied to the result either way.
    QString value = baseFirst ? baseValue() : siteValue();
    trap.at(20);
    if (isBlank(value)) {
        value = baseFirst ? siteValue() : baseValue();
    }
    return CheckRep(value);
}

qint16 SiteConfiguration::DetermineDossierConfig_Bases_Nombre(const QString& file) {
    ErrorTrap trap(m_errors, publicName("DetermineDossierConfig_Bases_Nombre"));
    trap.at(10);
    // A count of 0 or no number leaves no base, though the whole program works on
    // base 0: such a site has one base. Beyond five, the record has no room.
    return qint16(siteCount(m_ini.LectureIni(file, SiteSection, NbBaseKey, QStringLiteral("1")), 1,
                            SiteParameters::NbBasesMax));
}

QString SiteConfiguration::DetermineDossierConfig_Fichier(const QString& file, qint16 base) {
    ErrorTrap trap(m_errors, publicName("DetermineDossierConfig_Fichier"));
    trap.at(10);
    // Unlike DetermineDossierConfig_Bases_Dossier, the site key comes first, and the base fallback
    // defaults to the application's own Config folder. Each value read is traced, marked /A for
    // the site key and /B for the base key.
    QString value = m_ini.LectureIni(file, SiteSection, ConfigGlobalKey, {});
    m_trace.line(QStringLiteral("Dossier_Config_Global: ") + value + QStringLiteral(" /A"));
    if (isBlank(value)) {
        trap.at(20);
        value =
            CheckRep(m_ini.LectureIni(file, baseSection(base), ConfigGlobalKey,
                                      m_state.PbSDossierApplication + QStringLiteral("Config\\")));
        m_trace.line(QStringLiteral("Dossier_Config_Global: ") + value + QStringLiteral(" /B"));
    }
    return CheckRep(value);
}

void SiteConfiguration::InitGeneralPath(qint16& baseIndex) {
    ErrorTrap trap(m_errors, siteName("InitGeneralPath"));
    trap.at(10);
    // Recomputed on every call, unlike configFile, so an old system goes through
    // DetermineDossierConfig's folder creation and theme advice each time.
    m_state.PbSFichierConfig = DetermineDossierConfig(1);
    const QString& config = m_state.PbSFichierConfig;
    trap.at(20);
    int first = baseIndex;
    int last = baseIndex;
    // -1 means every base: indices 0 to the count minus one, e.g. a count of 3 fills indices 0, 1
    // and 2 with base numbers 1, 2 and 3. After InitGeneralSite, the count is the site record's,
    // which is 1 after a base choice, so only index 0 is filled.
    if (baseIndex == -1) {
        first = 0;
        last = (m_siteCountKnown ? m_state.PbTParametresSite.NbBase
                                 : DetermineDossierConfig_Bases_Nombre(config)) -
               1;
    } else if (baseIndex < 0 || baseIndex >= ProgramState::NbBases) {
        trap.fail(AppError::subscriptOutOfRange());
        return;
    }
    // Keeps the loop inside PbSDossierConfig whatever count was read.
    last = std::min(last, ProgramState::NbBases - 1);
    for (int i = first; i <= last; ++i) {
        trap.at(30);
        // baseFirst: the base's own key wins, so the site's Dossier_Config_Global, which
        // chooseBase rewrites, is only a fallback here.
        m_state.PbSDossierConfig[i] =
            DetermineDossierConfig_Bases_Dossier(config, qint16(i + 1), true);
        ensureFolder(m_state.PbSDossierConfig[i]);
    }
}

QString SiteConfiguration::DetermineFichierSysteme(qint16 baseIndex, bool rightsFile) {
    ErrorTrap trap(m_errors, siteName("DetermineFichierSysteme"));
    trap.at(10);
    if (baseIndex < 0 || baseIndex >= ProgramState::NbBases) {
        trap.fail(AppError::subscriptOutOfRange());
        return QString();
    }
    // An unknown folder is computed for this index alone, which also sets PbSFichierConfig again.
    if (isBlank(m_state.PbSDossierConfig[baseIndex])) {
        qint16 index = baseIndex;
        InitGeneralPath(index);
    }
    trap.at(20);
    const QString folder = m_state.PbSDossierConfig[baseIndex];
    if (!isBlank(folder)) {
        ensureFolder(folder);
    }
    // With the folder still blank, the result is the bare file name.
    return folder + (rightsFile ? QStringLiteral("KZ3_Systeme_Droits.ini") : SystemFileName);
}

bool SiteConfiguration::InitGeneralSite() {
    ErrorTrap trap(m_errors, siteName("InitGeneralSite"));
    trap.at(10);
    // The result is discarded. The call puts base 0's configuration folder in place and creates it
    // before the site is read, along with PbSFichierConfig when that folder was blank.
    DetermineFichierSysteme(0, true);
    const QString config = configFile();
    SiteParameters& site = m_state.PbTParametresSite;

    trap.at(20);
    site.NbBase = DetermineDossierConfig_Bases_Nombre(config);
    // From here on, InitGeneralPath(-1) takes the count from the site record, not the file.
    // Resetting m_chosenBase makes a run without a choice load base 0 from its own section.
    m_siteCountKnown = true;
    m_chosenBase = 0;
    // A single-base site skips the dialog; chooseBase returns false only when the user gave it up.
    if (site.NbBase > 1) {
        trap.at(30);
        if (!chooseBase(config)) {
            return false;
        }
    }

    trap.at(40);
    // Read from the site's configuration file, not from a base's system file.
    site.DossierSettingsLocal =
        CheckRep(m_ini.LectureIni(config, SiteSection, QStringLiteral("Settings_Local_Folder"),
                                  QStringLiteral("C:\\Mirevox\\Ondelia\\Settings\\_Local\\")));
    createFolder(site.DossierSettingsLocal);

    // After a choice NbBase is 1, so only base 0 is loaded, and it now holds the chosen base's
    // folder. A cancelled data-file question stops the remaining bases.
    for (int i = 0; i < site.NbBase && i < SiteParameters::NbBasesMax; ++i) {
        trap.at(50);
        if (!loadBase(i)) {
            return false;
        }
    }
    return true;
}

QString SiteConfiguration::baseLabel(const QString& folder, qint16 base) {
    const QString system = folder + SystemFileName;
    // The label comes from the base's own section, then from Base_01, then is made up; e.g. base 2
    // with neither gives 'Base 2'.
    QString label = m_ini.LectureIni(system, baseSection(base), LibKey, {});
    if (isBlank(label)) {
        label = m_ini.LectureIni(system, baseSection(1), LibKey, {});
    }
    if (isBlank(label)) {
        label = QStringLiteral("Base ") + QString::number(base);
    }
    return label;
}

bool SiteConfiguration::chooseBase(const QString& config) {
    SiteParameters& site = m_state.PbTParametresSite;
    // The site's current global folder is used to preselect the base whose folder matches it. The
    // folder is rewritten after the choice, so the next start preselects the base chosen now.
    const QString current = CheckRep(m_ini.LectureIni(config, SiteSection, ConfigGlobalKey, {}));
    // A base without a configuration folder is not offered, so an entry of the list
    // is not a base index: each entry keeps the index of its base.
    QStringList labels;
    QList<qint16> bases;
    int preselected = 0;
    bool matched = false;
    // Example: with three bases and base 2's folder blank, the labels are for bases 1 and 3 and
    // bases is [0, 2], so entry 1 stands for index 2.
    for (qint16 b = 1; b <= site.NbBase; ++b) {
        const QString folder = DetermineDossierConfig_Bases_Dossier(config, b, true);
        if (isBlank(folder)) {
            continue;
        }
        // When two bases share the folder, only the first is preselected; with no match, entry 0
        // is.
        if (!matched && folder == current) {
            preselected = int(labels.size());
            matched = true;
        }
        labels << baseLabel(folder, b);
        bases << qint16(b - 1);
    }
    if (labels.isEmpty()) {
        return true; // nothing to choose from: the bases are read as they stand
    }

    // Nobody to choose: the base chosen last, else the first.
    const qint32 last =
        siteCount(m_ini.LectureIni(config, SiteSection, QStringLiteral("NoBase"), {}), 0, 99) - 1;
    // NoBase is the 1-based number written after the last choice. The safe choice is that base's
    // entry, or entry 0 when the number is out of range or its base is not listed (indexOf gives
    // -1). E.g. NoBase 3 with bases [0, 2] gives entry 1.
    const int safeChoice =
        last >= 0 && last < site.NbBase ? std::max(0, int(bases.indexOf(last))) : 0;

    // Selecting the first entry re-reads its label, as every later selection does.
    ComboBase_Click(bases.at(preselected));
    DialogsHost::BaseChoice request;
    request.labels = labels;
    request.preselected = preselected;
    request.safeChoice = safeChoice;
    // bases is captured by value, so the callback keeps its own list of indices; an entry outside
    // it is ignored.
    request.entrySelected = [this, bases](int entry) {
        if (entry >= 0 && entry < bases.size()) {
            ComboBase_Click(bases.at(entry));
        }
    };
    const bool progressShown = m_progress != nullptr && m_progress->visible();
    if (progressShown) {
        m_progress->setVisible(false);
    }
    const int choice = m_dialogs.chooseBase(request);
    if (progressShown) {
        m_progress->setVisible(true);
    }
    // Any answer outside the entries counts as giving up: BaseChoisie becomes -1 and
    // InitGeneralSite ends with false.
    if (choice < 0 || choice >= labels.size()) {
        m_state.BaseChoisie = -1;
        return false;
    }
    m_state.BaseChoisie = bases.at(choice);

    const qint16 chosen = m_state.BaseChoisie;
    const qint16 number = qint16(chosen + 1);
    // The chosen base's folder becomes the site's global folder and its number becomes NoBase: the
    // preselection and safe choice of the next start.
    m_ini.EcritureIni(config, SiteSection, ConfigGlobalKey,
                      DetermineDossierConfig_Bases_Dossier(config, number, true));
    m_ini.EcritureIni(config, SiteSection, QStringLiteral("NoBase"), QString::number(number));
    if (isBlank(m_state.PbSDossierConfig[chosen])) {
        qint16 index = chosen;
        InitGeneralPath(index);
    }
    // The chosen base is folded into index 0 with a count of 1, so later uses of base 0 and loops
    // over the bases see it alone. m_chosenBase keeps its real number for loadBase's choice of
    // section.
    m_state.PbSDossierConfig[0] = m_state.PbSDossierConfig[chosen];
    site.NbBase = 1;
    m_state.BaseChoisie = 0;
    m_chosenBase = number;
    return true;
}

void SiteConfiguration::ComboBase_Click(qint16 baseIndex) {
    ErrorTrap trap(m_errors, QStringLiteral("FrmSelectBase:ComboBase_Click"));
    trap.at(10);
    if (baseIndex < 0 || baseIndex >= SiteParameters::NbBasesMax) {
        trap.fail(AppError::subscriptOutOfRange());
        return;
    }
    const QString number = QString::number(baseIndex + 1);
    // Reading the system file may first fill this base's configuration folder through
    // DetermineFichierSysteme; the default label uses the 1-based number, so index 1 gives 'Base
    // 2'.
    const QString label =
        m_ini.LectureIni(DetermineFichierSysteme(baseIndex, false), baseSection(baseIndex + 1),
                         LibKey, QStringLiteral("Base ") + number);
    trap.at(20);
    m_state.PbTParametresSite.Base[baseIndex].Lib = label;
}

bool SiteConfiguration::loadBase(int index) {
    // The trap carries InitGeneralSite's name and continues its step numbers from 60.
    ErrorTrap trap(m_errors, siteName("InitGeneralSite"));
    trap.at(60);
    BaseParameters& base = m_state.PbTParametresSite.Base[index];
    // The record is reset first, so stations past NbStation and any field not read here hold
    // defaults, not values from an earlier call.
    base = BaseParameters{};
    // For index 0 after a choice, this is the chosen base's system file, since chooseBase copied
    // its folder into index 0.
    const QString system = DetermineFichierSysteme(qint16(index), false);

    // The chosen base is loaded as base 0. Its own section holds it when its system
    // file has one (a file shared by the bases, or a converted one); otherwise the
    // file describes that base alone, in its first section.
    const int number = index == 0 && m_chosenBase > 0 ? m_chosenBase : index + 1;
    // Example: with base 3 chosen, number is 3, and section Base_03 is read if it has a Lib, else
    // Base_01.
    QString section = baseSection(index + 1);
    if (number != index + 1 &&
        !isBlank(m_ini.LectureIni(system, baseSection(number), LibKey, {}))) {
        section = baseSection(number);
    }
    const auto folderValue = [&](const QString& key, const QString& defaultValue,
                                 const char* traceLabel = nullptr) {
        const QString folder = CheckRep(m_ini.LectureIni(system, section, key, defaultValue));
        if (traceLabel) {
            m_trace.line(QLatin1String(traceLabel) + folder);
        }
        createFolder(folder);
        return folder;
    };

    trap.at(70);
    base.Lib = m_ini.LectureIni(system, section, LibKey,
                                QStringLiteral("Base ") + QString::number(number));
    base.Actif = isTrue(m_ini.LectureIni(system, section, ActifKey, QStringLiteral("0")));
    // The station count is kept within 0 to NbStationsMax, with a default of 1; 0 leaves the base
    // with no stations read.
    base.NbStation = qint16(siteCount(
        m_ini.LectureIni(system, section, QStringLiteral("NbStation"), QStringLiteral("1")), 0,
        BaseParameters::NbStationsMax));
    base.Dossier_Log = folderValue(QStringLiteral("Dossier_Log"), QStringLiteral("C:\\AudioLog\\"));
    // The history folder is not read from the file: it is always the log folder's Histo_KZ3_Trelvo
    // subfolder.
    base.Dossier_Histo = base.Dossier_Log + QStringLiteral("Histo_KZ3_Trelvo\\");
    createFolder(base.Dossier_Histo);
    base.Dossier_Log_Pub =
        folderValue(QStringLiteral("Dossier_Log_Pub"), QStringLiteral("C:\\AudioLog\\Pub\\"));
    trap.at(80);
    base.Dossier_Local =
        folderValue(QStringLiteral("Dossier_Local"),
                    QStringLiteral("C:\\Mirevox\\Ondelia\\Settings\\_Local\\"), "Local_Folder: ");
    base.Dossier_Shared = folderValue(QStringLiteral("Dossier_Shared"),
                                      QStringLiteral("C:\\Mirevox\\Ondelia\\Shared\\"));
    base.Dossier_Data = folderValue(QStringLiteral("Dossier_Data"), QStringLiteral("C:\\KZ_Data\\"),
                                    "Data_Folder: ");

    trap.at(90);
    if (!checkDataFolder(base, system, section)) {
        return false;
    }

    trap.at(100);
    // Backup lives in its own section, e.g. Base_01_Settings_Folders, so it is read directly
    // rather than through folderValue.
    base.Dossier_Backup =
        CheckRep(m_ini.LectureIni(system, section + QStringLiteral("_Settings_Folders"),
                                  QStringLiteral("Backup"), QStringLiteral("C:\\KZ_Data\\_Bkp\\")));
    createFolder(base.Dossier_Backup);

    trap.at(110);
    redistributionCopy(system, section);
    trap.at(120);
    readSoundFolders(base, system, section);

    trap.at(130);
    // Station sections extend the base's section, e.g. Base_01_Station_02 for station 2.
    for (int s = 1; s <= base.NbStation && s <= BaseParameters::NbStationsMax; ++s) {
        const QString stationSection = section + QStringLiteral("_Station_") + twoDigits(s);
        StationParameters& station = base.Stations[s - 1];
        station.Lib = m_ini.LectureIni(system, stationSection, LibKey,
                                       QStringLiteral("Station ") + QString::number(s));
        station.Actif =
            isTrue(m_ini.LectureIni(system, stationSection, ActifKey, QStringLiteral("0")));
    }
    return true;
}

bool SiteConfiguration::checkDataFolder(BaseParameters& base, const QString& system,
                                        const QString& section) {
    const QString caller = siteName("InitGeneralSite");
    // Loops until the data file is found, the user answers No, or the user cancels; the default
    // button is No.
    while (!m_files.File_Exist(base.Dossier_Data + DataFileName, caller, true)) {
        const DialogsHost::Answer answer = m_dialogs.ask(
            m_frmMain.Caption.text(),
            QStringLiteral("Impossible de trouver la base de données pour la base: ") + base.Lib +
                Crlf2 + QStringLiteral("Fichier '") + base.Dossier_Data + DataFileName +
                QStringLiteral("' non trouvé") + Crlf2 +
                QStringLiteral("Voulez-vous rechercher manuellement la localisation de la base de "
                               "données Ondelia ?"),
            DialogsHost::Buttons::YesNoCancel, DialogsHost::Icon::Question,
            DialogsHost::Answer::No);
        if (answer == DialogsHost::Answer::Cancel) {
            return false;
        }
        // No, or any answer other than Yes, keeps the missing folder and lets start-up go on.
        if (answer != DialogsHost::Answer::Yes) {
            return true; // the program runs without data files
        }
        QString start = base.Dossier_Data;
        // The final backslash is dropped for the picker's starting folder, but a lone one is kept.
        if (start.size() > 1 && start.endsWith(QLatin1Char('\\'))) {
            start.chop(1);
        }
        const QString chosen = FolderSelect(start, QString());
        // '*' is FolderSelect's cancel mark: the folder stays as it was and the question comes
        // back.
        if (chosen != u"*") {
            // Only a folder that holds the data is kept in the system file; any other
            // serves for this run only.
            if (m_files.File_Exist(chosen + DataFileName, caller, true)) {
                m_ini.EcritureIni(system, section, QStringLiteral("Dossier_Data"), chosen);
            }
            // The loop tests the new folder next; if it lacks the file, the question is asked
            // again and names it.
            base.Dossier_Data = chosen;
        }
        m_events.processPendingEvents();
    }
    return true;
}

void SiteConfiguration::redistributionCopy(const QString& system, const QString& section) {
    QString folder =
        CheckRep(m_ini.LectureIni(system, section, QStringLiteral("Dossier_Redist"), {}));
    // Without a Dossier_Redist value there is no copy, only a trace line with an empty folder.
    if (!folder.isEmpty()) {
        folder += QStringLiteral("KZ\\Backup\\Programmes\\");
        createFolder(folder);
        // The version is part of the copy's name, so each version is copied once and copies of
        // other versions are left alone.
        const QString copy = folder + QStringLiteral("KZ3_Trelvo ") +
                             m_version.VersionApplication() + QStringLiteral(".exe");
        if (!m_files.File_Exist(copy, siteName("InitGeneralSite"), false)) {
            // The program that runs is the one redistributed: its own image, even when
            // its file was replaced since it started.
            const QString self = QStringLiteral("/proc/self/exe");
            m_files.copyFromNative(
                QFileInfo::exists(self) ? self : QCoreApplication::applicationFilePath(), copy);
        }
    }
    m_trace.line(QStringLiteral("Dossier_Redist: ") + folder);
}

void SiteConfiguration::readSoundFolders(BaseParameters& base, const QString& system,
                                         const QString& section) {
    const QString soundsSection = section + QStringLiteral("_Sounds_Folders");
    const QString music = QStringLiteral("C:\\KZ_Sons\\Musique\\");
    const QString other = QStringLiteral("C:\\KZ_Sons\\Autre\\");
    QStringList created; // the folders created for this base
    // Keys are the kind prefix plus the 1-based station number, e.g. Jin_02 for kind 1 at station
    // index 1.
    for (int s = 0; s < BaseParameters::NbSoundStations; ++s) {
        for (int k = 0; k < BaseParameters::NbSoundKinds; ++k) {
            QString folder = CheckRep(m_ini.LectureIni(system, soundsSection,
                                                       SoundPrefixes[k] + twoDigits(s + 1),
                                                       k == 0 ? music : other));
            // "1:" before the folder sets the kind's option, "0:" or nothing clears it.
            const bool option = folder.startsWith(QLatin1String("1:"));
            if (option || folder.startsWith(QLatin1String("0:"))) {
                folder.remove(0, 2);
            }
            base.DossiersSonsOption[s][k] = option;
            base.DossiersSons[s][k] = folder;
            if (!isBlank(folder) && !created.contains(folder, Qt::CaseInsensitive)) {
                createFolder(folder);
                created << folder;
            }
        }
    }
}

QString SiteConfiguration::FolderSelect(const QString& start, const QString& title) {
    RepFicExt parts;
    EclateRepFicExt(start, parts);
    // When start has no folder part, the picker opens at the application folder.
    QString initial = isBlank(parts.Rep) ? m_state.PbSDossierApplication : parts.Rep;
    if (initial.endsWith(QLatin1Char('\\'))) {
        initial.chop(1);
    }
    const QString chosen = m_dialogs.browseFolder(
        isBlank(title) ? QStringLiteral("Sélectionnez un dossier: ") : title, initial);
    // A blank answer is taken as cancel and returned as '*'; any other answer goes through
    // CheckRep and its folder is created if missing.
    if (isBlank(chosen)) {
        return QStringLiteral("*");
    }
    const QString folder = CheckRep(chosen);
    ensureFolder(folder);
    return folder;
}

void SiteConfiguration::NomDossierSettings() {
    const QString caller = publicName("NomDossierSettings");
    ErrorTrap trap(m_errors, caller);
    trap.at(10);
    m_state.PbSDossierSettings =
        m_state.PbSDossierApplication + QStringLiteral("Settings\\KZ3_Trelvo\\");
    createFolder(m_state.PbSDossierSettings);
    m_state.PbSDossierSettingsHisto = m_state.PbSDossierSettings + QStringLiteral("Histo\\");
    createFolder(m_state.PbSDossierSettingsHisto);

    trap.at(20);
    // PbSDossierSettings is set above, so NomFichierSettings does not call back into this method.
    const QString settings = NomFichierSettings(QString(), QStringLiteral(".Ini"));
    if (m_files.File_Exist(settings, caller, false)) {
        return;
    }
    trap.at(30);
    // The older place of the settings file: the Windows folder.
    QString older = CheckRep(SystemInfo::GetWinDir()) + QStringLiteral("KZ3_Trelvo");
    if (m_state.PbINoInstance != 0) {
        older += QLatin1Char('_') + QString::number(m_state.PbINoInstance);
    }
    older += QStringLiteral(".Ini");
    if (!m_files.File_Exist(older, caller, false)) {
        return;
    }
    trap.at(40);
    m_files.File_Copy(older, settings, 0, 0);
    // The old file is deleted only once the copy is found in place, so a failed copy leaves the
    // settings where they were.
    if (m_files.File_Exist(settings, caller, false)) {
        m_files.File_Delete(older, caller, 0, 0);
    }
}

QString SiteConfiguration::NomFichierSettings(const QString& suffix, const QString& extension) {
    ErrorTrap trap(m_errors, publicName("NomFichierSettings"));
    trap.at(10);
    // Fills the settings folder on first use, which also moves an older settings file into it.
    if (isBlank(m_state.PbSDossierSettings)) {
        NomDossierSettings();
    }
    trap.at(20);
    QString name = QStringLiteral("KZ3_Trelvo");
    if (m_state.PbINoInstance != 0) {
        name += QLatin1Char('_') + QString::number(m_state.PbINoInstance);
    }
    // E.g. instance 2, an empty suffix and extension '.Ini' give KZ3_Trelvo_2.Ini in the settings
    // folder; instance 0 gives KZ3_Trelvo.Ini.
    return m_state.PbSDossierSettings + name + suffix + extension;
}
