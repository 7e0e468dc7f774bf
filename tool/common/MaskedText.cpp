/*
 * Carries out a masked field's edits as functions of a State. Each edit normalises the text
 * against the literal, changes only input positions and returns a new State, or returns the given
 * state untouched when refused. Type and Insert always start with EraseSelection, and Backspace
 * and Delete do when there is a selection. NextInput finds where the next character goes, and
 * Admits decides what goes there from the mask.
 */
#include "common/MaskedText.h"

#include <algorithm>
#include <cctype>
#include <utility>

MaskedText::MaskedText(std::string strMask, std::string strLiteral)
    : m_strMask(std::move(strMask)), m_strLiteral(std::move(strLiteral))
{
}

bool MaskedText::IsInputPosition(long nPos) const
{
    // Negative and past-the-end positions are never input positions.
    return nPos >= 0 && nPos < Length() && m_strLiteral[static_cast<size_t>(nPos)] == kPrompt;
}

bool MaskedText::Admits(long nPos, char c) const
{
    if (!IsInputPosition(nPos)) {
        return false;
    }
    const size_t i = static_cast<size_t>(nPos);
    // A mask shorter than the literal leaves the remaining positions without a mask character, so
    // nothing is admitted there.
    const char cMask = i < m_strMask.size() ? m_strMask[i] : '\0';
    switch (cMask) {
    case 'H':
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    default:
        return false;
    }
}

bool MaskedText::Conforms(const std::string& strText) const
{
    // Normalise always returns the literal's length, so a text of any other length fails.
    return strText == Normalise(strText);
}

std::string MaskedText::Normalise(const std::string& strText) const
{
    std::string strResult = m_strLiteral;
    for (long i = 0; i < Length(); ++i) {
        const size_t n = static_cast<size_t>(i);
        // Missing or unadmitted characters leave the literal's prompt, and text past the literal's
        // length is dropped.
        if (IsInputPosition(i) && n < strText.size() && Admits(i, strText[n])) {
            strResult[n] = strText[n];
        }
    }
    return strResult;
}

long MaskedText::NextInput(const std::string& strText, long nPos) const
{
    // A negative start counts from 0. The search also ends at the text's own end when that comes
    // first.
    const long nEnd = std::min(Length(), static_cast<long>(strText.size()));
    for (long i = std::max(nPos, 0L); i < nEnd; ++i) {
        if (IsInputPosition(i)) {
            return i;
        }
    }
    return -1;
}

MaskedText::State MaskedText::EraseSelection(const State& state) const
{
    State result{Normalise(state.strText), 0, 0};
    // The selection's ends may come in either order and out of range. For example, {7, 3} on a
    // 10-character literal erases [3, 7) and puts the caret at 3.
    const long nFrom = std::clamp(std::min(state.nFrom, state.nTo), 0L, Length());
    const long nTo = std::clamp(std::max(state.nFrom, state.nTo), 0L, Length());
    for (long i = nFrom; i < nTo; ++i) {
        if (IsInputPosition(i)) {
            result.strText[static_cast<size_t>(i)] = kPrompt;
        }
    }
    result.nFrom = result.nTo = nFrom;
    return result;
}

MaskedText::State MaskedText::Type(const State& state, char c) const
{
    State result = EraseSelection(state);
    const long nPos = NextInput(result.strText, result.nFrom);
    if (nPos < 0 || !Admits(nPos, c)) {
        // Returning the given state rather than the erased one keeps a refused key from clearing
        // the selection.
        return state;
    }
    result.strText[static_cast<size_t>(nPos)] = c;
    const long nNext = NextInput(result.strText, nPos + 1);
    // With no input position left, the caret stops just past the filled one: at 10 after filling
    // position 9 of "0x________".
    result.nFrom = result.nTo = nNext < 0 ? nPos + 1 : nNext;
    return result;
}

MaskedText::State MaskedText::Backspace(const State& state) const
{
    if (state.nFrom != state.nTo) {
        return EraseSelection(state);
    }
    State result{Normalise(state.strText), state.nFrom, state.nTo};
    // A caret past the end starts the scan at the last position. With no input position before the
    // caret, for example a caret at 2 in "0x____", the edit is refused.
    for (long i = std::min(state.nFrom, Length()) - 1; i >= 0; --i) {
        if (IsInputPosition(i)) {
            result.strText[static_cast<size_t>(i)] = kPrompt;
            result.nFrom = result.nTo = i;
            return result;
        }
    }
    return state;
}

MaskedText::State MaskedText::Delete(const State& state) const
{
    if (state.nFrom != state.nTo) {
        return EraseSelection(state);
    }
    State result{Normalise(state.strText), state.nFrom, state.nTo};
    const long nPos = NextInput(result.strText, state.nFrom);
    if (nPos < 0) {
        return state;
    }
    result.strText[static_cast<size_t>(nPos)] = kPrompt;
    result.nFrom = result.nTo = nPos;
    return result;
}

MaskedText::State MaskedText::Insert(const State& state, const std::string& strPasted) const
{
    // The fixed start of the literal: the characters before its first input position.
    const std::string strFixed = m_strLiteral.substr(0, m_strLiteral.find(kPrompt));
    std::string strChars = strPasted;
    // The prefix match ignores case, so pasting "0X1234" into "0x________" drops "0X" and writes
    // 1, 2, 3 and 4 into positions 2 to 5.
    if (!strFixed.empty() && strChars.size() >= strFixed.size() &&
        std::equal(strFixed.begin(), strFixed.end(), strChars.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
        strChars.erase(0, strFixed.size());
    }

    State result = EraseSelection(state);
    bool bAny = false;
    long nPos = result.nFrom;
    for (const char c : strChars) {
        const long nInput = NextInput(result.strText, nPos);
        // Characters written before the first refused one stay in place.
        if (nInput < 0 || !Admits(nInput, c)) {
            break;
        }
        result.strText[static_cast<size_t>(nInput)] = c;
        nPos = nInput + 1;
        bAny = true;
    }
    if (!bAny) {
        return state;
    }
    const long nNext = NextInput(result.strText, nPos);
    // The caret goes before the next input position after the last character written, or just past
    // that character when none follows.
    result.nFrom = result.nTo = nNext < 0 ? nPos : nNext;
    return result;
}
