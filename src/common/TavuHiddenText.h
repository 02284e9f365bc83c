#pragma once
#include <QString>
#include <optional>

// Texts built into the program in hidden form: pairs of hexadecimal digits, the
// first pair the scrambler's seed, each further pair one scrambled character of
// the text's Base64 (GBK bytes). Only decoding is used at run time.

// The plain text of a hidden text (encode false) or the hidden form of a plain
// text (encode true). On failure: the input is recorded under [ErrLog] "ende" of
// "index.ini", "ENorDEerror!" is shown, and the result is empty.
// seed (0..255) fixes the scrambler's seed when encoding; random otherwise.
QString HiddenTextCodec(const QString &text, bool encode, std::optional<int> seed = std::nullopt);

// The key every hidden text of the program is encoded with (32 ASCII characters).
QString HiddenTextKey();

// The keyed chained scrambler. Throws std::invalid_argument for an empty key, a
// hidden text of fewer than three characters or a pair that is not hexadecimal.
// Only characters with codes 1 to 254 survive a round trip.
QString ScrambleText(const QString &text, const QString &key, bool encode, std::optional<int> seed = std::nullopt);
