#include "core/os/keyboard.h"

namespace {

// The key name table in its fixed order (find_keycode returns the first row that matches, so the
// order is observable): runs of consecutive codes, each with one name per code.
struct KeyNameRun {
    uint32_t first_code;
    const char *const *names;
    int count;
};

const char *const SPECIAL_KEYS[] = {
    "Escape", "Tab",      "BackTab", "BackSpace", "Enter", "Kp Enter", "Insert",   "Delete",  "Pause",
    "Print",  "SysReq",   "Clear",   "Home",      "End",   "Left",     "Up",       "Right",   "Down",
    "PageUp", "PageDown", "Shift",   "Control",   "Meta",  "Alt",      "CapsLock", "NumLock", "ScrollLock",
    "F1",     "F2",       "F3",      "F4",        "F5",    "F6",       "F7",       "F8",      "F9",
    "F10",    "F11",      "F12",     "F13",       "F14",   "F15",      "F16"};
const char *const KEYPAD_KEYS[] = {"Kp Multiply", "Kp Divide", "Kp Subtract", "Kp Period", "Kp Add",
                                   "Kp 0",        "Kp 1",      "Kp 2",        "Kp 3",      "Kp 4",
                                   "Kp 5",        "Kp 6",      "Kp 7",        "Kp 8",      "Kp 9"};
const char *const SYSTEM_KEYS[] = {"Super L", "Super R", "Menu",        "Hyper L",
                                   "Hyper R", "Help",    "Direction L", "Direction R"};
const char *const MEDIA_KEYS[] = {"Back",      "Forward",   "Stop",          "Refresh",   "VolumeDown",  "VolumeMute",
                                  "VolumeUp",  "BassBoost", "BassUp",        "BassDown",  "TrebleUp",    "TrebleDown",
                                  "MediaPlay", "MediaStop", "MediaPrevious", "MediaNext", "MediaRecord", "HomePage",
                                  "Favorites", "Search",    "StandBy"};
const char *const LAUNCH_KEYS[] = {"LaunchMail", "LaunchMedia", "Launch0", "Launch1", "Launch2", "Launch3",
                                   "Launch4",    "Launch5",     "Launch6", "Launch7", "Launch8", "Launch9",
                                   "LaunchA",    "LaunchB",     "LaunchC", "LaunchD", "LaunchE", "LaunchF"};
const char *const UNKNOWN_KEY[] = {"Unknown"};
const char *const ASCII_KEYS[] = {"Space",       "Exclam",
                                  "QuoteDbl",    "NumberSign",
                                  "Dollar",      "Percent",
                                  "Ampersand",   "Apostrophe",
                                  "ParenLeft",   "ParenRight",
                                  "Asterisk",    "Plus",
                                  "Comma",       "Minus",
                                  "Period",      "Slash",
                                  "0",           "1",
                                  "2",           "3",
                                  "4",           "5",
                                  "6",           "7",
                                  "8",           "9",
                                  "Colon",       "Semicolon",
                                  "Less",        "Equal",
                                  "Greater",     "Question",
                                  "At",          "A",
                                  "B",           "C",
                                  "D",           "E",
                                  "F",           "G",
                                  "H",           "I",
                                  "J",           "K",
                                  "L",           "M",
                                  "N",           "O",
                                  "P",           "Q",
                                  "R",           "S",
                                  "T",           "U",
                                  "V",           "W",
                                  "X",           "Y",
                                  "Z",           "BracketLeft",
                                  "BackSlash",   "BracketRight",
                                  "AsciiCircum", "UnderScore",
                                  "QuoteLeft"};
const char *const BRACE_KEYS[] = {"BraceLeft", "Bar", "BraceRight", "AsciiTilde"};
const char *const LATIN1_KEYS[] = {
    "NoBreakSpace", "ExclamDown", "Cent",           "Sterling",     "Currency",      "Yen",           "BrokenBar",
    "Section",      "Diaeresis",  "Copyright",      "Ordfeminine",  "GuillemotLeft", "NotSign",       "Hyphen",
    "Registered",   "Macron",     "Degree",         "PlusMinus",    "TwoSuperior",   "ThreeSuperior", "Acute",
    "Mu",           "Paragraph",  "PeriodCentered", "Cedilla",      "OneSuperior",   "Masculine",     "GuillemotRight",
    "OneQuarter",   "OneHalf",    "ThreeQuarters",  "QuestionDown", "Agrave",        "Aacute",        "AcircumFlex",
    "Atilde",       "Adiaeresis", "Aring",          "Ae",           "Ccedilla",      "Egrave",        "Eacute",
    "Ecircumflex",  "Ediaeresis", "Igrave",         "Iacute",       "Icircumflex",   "Idiaeresis",    "Eth",
    "Ntilde",       "Ograve",     "Oacute",         "Ocircumflex",  "Otilde",        "Odiaeresis",    "Multiply",
    "Ooblique",     "Ugrave",     "Uacute",         "Ucircumflex",  "Udiaeresis",    "Yacute",        "Thorn",
    "Ssharp"};
const char *const DIVISION_KEY[] = {"Division"};
const char *const YDIAERESIS_KEY[] = {"Ydiaeresis"};

#define KEY_RUN(m_first, m_names)                                                                                      \
    { (uint32_t)(m_first), m_names, (int)(sizeof(m_names) / sizeof(m_names[0])) }

const KeyNameRun KEY_NAME_RUNS[] = {
    KEY_RUN(KEY_ESCAPE, SPECIAL_KEYS),       KEY_RUN(KEY_KP_MULTIPLY, KEYPAD_KEYS),
    KEY_RUN(KEY_SUPER_L, SYSTEM_KEYS),       KEY_RUN(KEY_BACK, MEDIA_KEYS),
    KEY_RUN(KEY_LAUNCHMAIL, LAUNCH_KEYS),    KEY_RUN(KEY_UNKNOWN, UNKNOWN_KEY),
    KEY_RUN(KEY_SPACE, ASCII_KEYS),          KEY_RUN(KEY_BRACELEFT, BRACE_KEYS),
    KEY_RUN(KEY_NOBREAKSPACE, LATIN1_KEYS),  KEY_RUN(KEY_DIVISION, DIVISION_KEY),
    KEY_RUN(KEY_YDIAERESIS, YDIAERESIS_KEY),
};

#undef KEY_RUN

} // namespace

const char *find_keycode_name(uint32_t p_code) {
    const uint32_t code = p_code & KEY_CODE_MASK;
    for (const KeyNameRun &run : KEY_NAME_RUNS) {
        if (code >= run.first_code && code - run.first_code < (uint32_t)run.count) {
            return run.names[code - run.first_code];
        }
    }
    return nullptr;
}

String keycode_get_string(uint32_t p_code) {
    String text;
    if (p_code & KEY_MASK_SHIFT) {
        text += String(find_keycode_name(KEY_SHIFT)) + "+";
    }
    if (p_code & KEY_MASK_ALT) {
        text += String(find_keycode_name(KEY_ALT)) + "+";
    }
    if (p_code & KEY_MASK_CTRL) {
        text += String(find_keycode_name(KEY_CONTROL)) + "+";
    }
    if (p_code & KEY_MASK_META) {
        text += String(find_keycode_name(KEY_META)) + "+";
    }
    const uint32_t code = p_code & KEY_CODE_MASK;
    const char *name = find_keycode_name(code);
    if (name) {
        text += name;
    } else if (code != 0) {
        text += String::chr((CharType)code);
    }
    return text;
}

int find_keycode(const String &p_name, bool p_exact) {
    for (const KeyNameRun &run : KEY_NAME_RUNS) {
        for (int i = 0; i < run.count; i++) {
            if (p_exact ? p_name == run.names[i] : p_name.nocasecmp_to(run.names[i]) == 0) {
                return (int)(run.first_code + (uint32_t)i);
            }
        }
    }
    return 0;
}
