#pragma once

#include <QString>
#include <QTime>

class Clock;

// Writes a time of day in milliseconds as 'HH:MM:SS:mmm': TimeOfDayChars characters
// at out.
constexpr int TimeOfDayChars = 12;
void writeTimeOfDay(char16_t* out, int msecsOfDay);

// A time as 'HH:MM:SS:mmm', with room for room more characters that the caller
// appends without a new allocation.
QString TimeWithMilliseconds(const QTime& time, qsizetype room = 28);

// The local time as 'HH:MM:SS:mmm', the stamp of list rows and trace lines.
QString TimingMilliSec(const Clock& clock, qsizetype room = 28);
