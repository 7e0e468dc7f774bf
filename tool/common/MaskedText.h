// MaskedText: the editing rules of a masked field, without a window.
//
// A field's text has as many characters as its literal text. Where the literal holds the prompt
// '_' the user may put a character that the mask admits there; every other position shows the
// literal's character and cannot change. An emptied input position shows the prompt again. No
// edit changes the text's length or a fixed position.
//
// Mask characters at input positions: 'H' admits 0-9, a-f and A-F, kept in the case typed.
#pragma once

#include <string>

class MaskedText {
public:
    static constexpr char kPrompt = '_';

    // The text, the caret and the selection [nFrom, nTo) of a field, positions in characters.
    struct State {
        std::string strText;
        long nFrom = 0;
        long nTo = 0;
    };

    MaskedText() = default;
    MaskedText(std::string strMask, std::string strLiteral);

    bool IsInputPosition(long nPos) const;
    bool Admits(long nPos, char c) const;

    // Whether the text could be the field's own: the literal's length, its fixed characters in
    // place, and at each input position the prompt or an admitted character.
    bool Conforms(const std::string& strText) const;

    // The text brought into form: fixed positions from the literal, each input position keeps
    // the text's character there if admitted, else shows the prompt.
    std::string Normalise(const std::string& strText) const;

    // Each edit returns the state after it. A refused edit returns the state unchanged.
    //
    // Type: c replaces the selection's input positions by prompts and goes into the first
    // input position from the selection's start on; the caret then stands before the next
    // input position. Refused when no input position follows or the mask does not admit c there.
    State Type(const State& state, char c) const;
    // Backspace: empties the selection, or else the last input position before the caret,
    // where the caret goes.
    State Backspace(const State& state) const;
    // Delete: empties the selection, or else the first input position from the caret on.
    State Delete(const State& state) const;
    // Insert: text pasted over the selection. A leading copy of the literal's fixed start (as
    // "0x" in "0x________") is dropped; then each character goes into the next input position
    // until one is not admitted or the positions run out. Refused when no character goes in.
    State Insert(const State& state, const std::string& strPasted) const;

private:
    // The selection's input positions emptied, the caret at its start.
    State EraseSelection(const State& state) const;
    long NextInput(const std::string& strText, long nPos) const;  // -1 if none from nPos on
    long Length() const { return static_cast<long>(m_strLiteral.size()); }

    std::string m_strMask;
    std::string m_strLiteral;
};
