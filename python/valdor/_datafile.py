"""The text format of the command line's sample files, read with bounded memory.

The format (the C example program ``valdor-summary`` reads the same one, with
the same messages):

- UTF-8 text; a byte-order mark at the start is dropped before anything else.
  Lines end in LF or CRLF. A line holding a NUL byte is not text, and a line
  longer than LINE_LIMIT bytes is refused: endless or binary input (``/dev/zero``)
  stops at once instead of filling memory. At most ``max_values`` values are
  read (DEFAULT_MAX_VALUES unless raised, never more than the library's count).
- Blank lines and lines whose first non-blank character is ``#`` are skipped.
- Fields are separated by a comma, a semicolon or a run of blanks (spaces,
  tabs), blanks around a comma or semicolon belonging to it; or, with an
  explicit delimiter, by exactly that character. Double quotes group text that
  holds delimiters and are removed; blanks around a value are ignored.
- One field per line; or, with a column, only that column's field, after a
  header line (a name: always the first line; a number: the first line when
  its field there is not a number), every row holding as many fields as the
  first; or, with ``all_fields``, every field of every line. A line of several
  fields without either is refused (one sample is one column unless pooling is
  asked for), and so is a first line that is not numbers above one that is (a
  header: the message says how to read a column).
- An empty field, ``NA`` or ``NaN`` (any case, ``NaN`` with a sign too) is a
  missing value. A number is decimal: ``[+-]digits[.digits][e[+-]digits]``;
  with ``decimal_comma`` the decimal mark is a comma instead (``1,5``), and
  fields are separated by semicolons or blanks only.
  ``inf``/``infinity`` and numbers beyond the double range are infinite values,
  refused unless kept.
"""

import math
import re
import sys
import unicodedata
from array import array

import numpy as np

LINE_LIMIT = 1 << 20  # bytes in one line, its CR included
DEFAULT_MAX_VALUES = 100_000_000  # 800 MB of doubles
BOM = b"\xef\xbb\xbf"
BLANKS = " \t"
QUOTE_LIMIT = 40  # characters of a bad field shown in a message

_CHUNK = 1 << 20
_NUMBER = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?", re.ASCII)
_INFINITE = re.compile(r"[+-]?(?:inf|infinity)", re.ASCII | re.IGNORECASE)
_COMMA_NUMBER = re.compile(r"[+-]?(?:[0-9]+,?[0-9]*|,[0-9]+)(?:[eE][+-]?[0-9]+)?", re.ASCII)
_MISSING = re.compile(r"|na|[+-]?nan", re.ASCII | re.IGNORECASE)
_DEFAULT_SEPARATOR = re.compile(r"[ \t]*[,;][ \t]*|[ \t]+")
_COMMA_DECIMAL_SEPARATOR = re.compile(r"[ \t]*;[ \t]*|[ \t]+")
# Characters that can be part of a value (a number, NA, NaN, inf, infinity): never a delimiter.
VALUE_CHARACTERS = frozenset("0123456789.+-eEaAfFiInNtTyY")
# Two fields on one line of a block (a blank between two non-blanks).
_INNER_BLANK = re.compile(r"[^ \t\n][ \t]+[^ \t\n]")
_DECIMAL_COMMA = re.compile(r"[0-9],[0-9]")
# A block that holds only decimal numbers and blanks is read without looking at each line.
_PLAIN_BLOCK = re.compile(r"[0-9eE.+\- \t\n]*")


class InputError(Exception):
    """A file that cannot be read or holds something that is not a sample."""


def printable(text):
    """``text`` with its control characters (ESC, CR, DEL, ...) written as escapes, so that a
    message copies nothing from a file that a terminal would act on: \\xNN below U+0080,
    \\u00NN for the controls above."""
    if text.isprintable():
        return text
    return "".join((f"\\x{ord(c):02x}" if ord(c) < 0x80 else f"\\u{ord(c):04x}")
                   if unicodedata.category(c) == "Cc" else c for c in text)


def quoted(text):
    """A field as messages show it: in single quotes, at most QUOTE_LIMIT characters."""
    return "'" + (text if len(text) <= QUOTE_LIMIT else text[:QUOTE_LIMIT] + "...") + "'"


def check_delimiter(delimiter, decimal_comma=False):
    """The reason a delimiter cannot separate fields, or None: it must not be a quote, '#',
    a line end, a character of a value (a digit, '.', a sign, a letter of e, NA, NaN, inf),
    or with a decimal comma the comma."""
    if delimiter in ('"', "#", "\r", "\n"):
        return "a quote, '#' or a line end cannot separate fields"
    if delimiter in VALUE_CHARACTERS:
        return "it can be part of a value (a digit, '.', '+', '-', or a letter of e, NA, NaN, inf)"
    if decimal_comma and delimiter == ",":
        return "with --decimal-comma the comma is the decimal mark"
    return None


def split_fields(line, delimiter=None, decimal_comma=False):
    """The fields of a line (its CR removed), blanks around each field removed.

    ``delimiter=None`` separates at a comma, a semicolon or a run of blanks (with a
    decimal comma: a semicolon or a run of blanks). Double quotes are removed and make
    the text between them part of the field.
    """
    if '"' not in line:
        if delimiter is None:
            separator = _COMMA_DECIMAL_SEPARATOR if decimal_comma else _DEFAULT_SEPARATOR
            return separator.split(line.strip(BLANKS))
        return [field.strip(BLANKS) for field in line.split(delimiter)]
    return _split_quoted(line, delimiter, ";" if decimal_comma else ",;")


def _split_quoted(line, delimiter, separators=",;"):
    """split_fields for a line with quotes: one pass, as the C program reads it."""
    fields, field, quoted_text, i, n = [], [], False, 0, len(line)
    if delimiter is None:
        while i < n and line[i] in BLANKS:
            i += 1
    while True:
        ended_by = None  # None: end of line; "blank" or "delimiter"
        while i < n:
            c = line[i]
            i += 1
            if quoted_text:
                if c == '"':
                    quoted_text = False
                else:
                    field.append(c)
            elif c == '"':
                quoted_text = True
            elif delimiter is None and c in BLANKS:
                ended_by = "blank"
                break
            elif (c in separators) if delimiter is None else (c == delimiter):
                ended_by = "delimiter"
                break
            else:
                field.append(c)
        if quoted_text:
            raise ValueError("a quote is not closed")
        fields.append("".join(field).strip(BLANKS))
        field = []
        if ended_by is None:
            return fields
        if delimiter is None:
            while i < n and line[i] in BLANKS:
                i += 1
            if ended_by == "blank":
                if i == n:
                    return fields
                if line[i] in separators:
                    i += 1
                    while i < n and line[i] in BLANKS:
                        i += 1


class _Sample:
    """The values of one file as they are read, with the rules of the format."""

    def __init__(self, name, delimiter, column, keep_infinite, max_values, all_fields=False,
                 decimal_comma=False):
        self.name, self.delimiter, self.keep_infinite = name, delimiter, keep_infinite
        self.max_values, self.all_fields, self.decimal_comma = max_values, all_fields, decimal_comma
        self.number_pattern = _COMMA_NUMBER if decimal_comma else _NUMBER
        self.values = array("d")
        self.by_number = column is not None and column.isdigit()
        self.column = column
        self.index = int(column) - 1 if self.by_number else None
        self.header_pending = column is not None
        self.width = None  # (fields, line number) of the first line read under a column
        self.first_line = column is None  # the first line, which may be a header
        self.suspect = None  # (line number, message) of a first line that may be a header
        if self.by_number and self.index < 0:
            raise InputError(f"--column {column}: columns are numbered from 1")

    def error(self, number, message):
        return InputError(f"{self.name}:{number}: {message}" if number else f"{self.name}: {message}")

    def value(self, text, number):
        """The value of a field: NaN for missing; an error for anything else."""
        field = text.strip(BLANKS)
        if _MISSING.fullmatch(field):
            return math.nan
        if self.number_pattern.fullmatch(field) or _INFINITE.fullmatch(field):
            value = float(field.replace(",", ".") if self.decimal_comma else field)
            if math.isinf(value) and not self.keep_infinite:
                raise self.error(number, f"infinite value: {quoted(field)} "
                                         "(--keep-infinite keeps it)")
            return value
        raise self.error(number, f"not a number: {quoted(field)}")

    def is_value(self, text):
        field = text.strip(BLANKS)
        return bool(_MISSING.fullmatch(field) or self.number_pattern.fullmatch(field)
                    or _INFINITE.fullmatch(field))

    def line(self, text, number):
        if text.endswith("\r"):
            text = text[:-1]
        stripped = text.strip(BLANKS)
        if not stripped or stripped.startswith("#"):
            return
        try:
            fields = split_fields(text, self.delimiter, self.decimal_comma)
        except ValueError as error:
            raise self.error(number, str(error)) from None
        if self.column is None:
            self.fields(fields, text, number)
        elif self.header_pending and not self.by_number:
            self.header_pending = False
            if self.column not in fields:
                raise self.error(number, f"no column named {quoted(self.column)} in the header "
                                         f"({', '.join(fields)})")
            self.index = fields.index(self.column)
            self.width = (len(fields), number)
        else:
            if self.index >= len(fields):
                raise self.error(number, f"no column {self.column} "
                                         f"(the line has {len(fields)} fields)")
            if self.width is None:
                self.width = (len(fields), number)
            elif len(fields) != self.width[0]:
                hint = (" (--decimal-comma reads 1,5 as 1.5)"
                        if not self.decimal_comma and self.delimiter is None and ";" in text
                        and _DECIMAL_COMMA.search(text) else "")
                raise self.error(number, f"{len(fields)} fields, where line {self.width[1]} has "
                                         f"{self.width[0]}{hint}")
            first, self.header_pending = self.header_pending, False
            if first and not self.is_value(fields[self.index]):
                return  # a header line above numbered columns
            self.values.append(self.value(fields[self.index], number))
        self.check_count()

    def fields(self, fields, text, number):
        """A line read without a column: its one value, or all with all_fields. A first line
        without a number whose field is not a value waits for the next data line: values
        there make it a header, and the message says so."""
        if self.suspect is not None:
            suspect, self.suspect = self.suspect, None
            if all(map(self.is_value, fields)):
                raise self.error(suspect[0], suspect[1] + " (a header line? valdor summary "
                                                          "--column NAME reads one column)")
            raise self.error(*suspect)
        if self.first_line:
            self.first_line = False
            bad = next((field for field in fields if not self.is_value(field)), None)
            if bad is not None and not any(self.number_pattern.fullmatch(f) for f in fields):
                self.suspect = (number, f"not a number: {quoted(bad)}")
                return
        if len(fields) > 1 and not self.all_fields:
            hint = ("; --decimal-comma reads 1,5 as 1.5"
                    if not self.decimal_comma and self.delimiter is None
                    and _DECIMAL_COMMA.search(text) else "")
            raise self.error(number, f"{len(fields)} fields on one line (--all-fields reads "
                                     f"every field; valdor summary --column N reads one{hint})")
        self.values.extend(self.value(field, number) for field in fields)

    def finish(self):
        """The error of a first line that was not numbers, with nothing after it."""
        if self.suspect is not None:
            raise self.error(*self.suspect)

    def check_count(self):
        if len(self.values) > self.max_values:
            raise self.error(0, f"more than {self.max_values} values (--max-values raises the bound)")

    def block(self, text, first_number):
        """Complete lines (without their last LF), the first numbered ``first_number``."""
        plain = text.replace("\r\n", "\n") if "\r" in text else text
        if (self.column is None and self.delimiter is None and not self.decimal_comma
                and not self.first_line and self.suspect is None
                and _PLAIN_BLOCK.fullmatch(plain)
                and (self.all_fields or not _INNER_BLANK.search(plain))):
            # Only digits, e, E, '.', signs and blanks: each field is what a run of blanks
            # separates, and for fields of these characters float() takes exactly the
            # decimal numbers of _NUMBER (no underscores, letters of inf or nan, or spaces
            # can occur). Without all_fields no line holds two fields (no blank between
            # two others). A ValueError or an infinity sends the block to the line-by-line
            # reading, which names the line.
            try:
                values = array("d", map(float, plain.split()))
            except ValueError:
                values = None
            if values is not None and not np.isinf(np.frombuffer(values)).any():
                self.values.extend(values)
                self.check_count()
                return
        lines = text.split("\n")
        for offset, line in enumerate(lines):
            opening = self.first_line or self.suspect is not None
            self.line(line, first_number + offset)
            if opening and not self.first_line and self.suspect is None \
                    and offset + 1 < len(lines):
                # The first line is read: the rest of the block may take the quick way.
                rest = "\n".join(lines[offset + 1:])
                self.block(rest, first_number + offset + 1)
                return


def _blocks(stream, sample):
    """(text, number of its first line, error) for the complete lines of ``stream``, a block
    at a time. ``text`` holds the lines before the first that fails a byte check of the
    format; ``error`` (or None) is that line's error, raised once ``text`` is read, so that
    the first bad line of the file is the one reported, whatever is wrong with it."""
    carry, number, start = b"", 1, True
    while True:
        chunk = stream.read(_CHUNK)
        if start:
            while chunk and len(chunk) < len(BOM) and BOM.startswith(chunk):
                more = stream.read(_CHUNK)
                if not more:
                    break
                chunk += more
            if chunk.startswith(BOM):
                chunk = chunk[len(BOM):]
            start = False
        if not chunk:
            if carry:
                yield (*_checked(carry, sample, number), number)
            return
        data = carry + chunk
        cut = data.rfind(b"\n")
        if cut < 0:
            carry = data
            if len(carry) > LINE_LIMIT:
                yield (*_checked(carry, sample, number), number)
            continue
        block, carry = data[:cut], data[cut + 1:]
        yield (*_checked(block, sample, number), number)
        number += block.count(b"\n") + 1
        if len(carry) > LINE_LIMIT:
            yield (*_checked(carry, sample, number), number)


def _checked(block, sample, number):
    """(text, error): the decoded lines of ``block`` (bytes, LF-separated) before its first
    line with a NUL byte, over LINE_LIMIT bytes or not UTF-8, and that line's error."""
    bad, message = None, None
    if len(block) > LINE_LIMIT or b"\0" in block:
        for offset, line in enumerate(block.split(b"\n")):
            if b"\0" in line[:LINE_LIMIT + 1]:
                bad, message = offset, "not text (a NUL byte)"
            elif len(line) > LINE_LIMIT:
                bad, message = offset, f"line longer than {LINE_LIMIT} bytes"
            else:
                continue
            break
    end = len(block) if bad is None else _line_start(block, bad)
    try:
        text = block[:end].decode("utf-8")
    except UnicodeDecodeError as failure:
        bad = block.count(b"\n", 0, failure.start)
        message = "not UTF-8 text"
        text = block[:_line_start(block, bad)].decode("utf-8")
    if bad is None:
        return text, None
    if text.endswith("\n"):
        text = text[:-1]  # the LF before the bad line
    return text, sample.error(number + bad, message)


def _line_start(block, index):
    """The offset of line ``index`` (from 0) of an LF-separated block."""
    offset = 0
    for _ in range(index):
        offset = block.index(b"\n", offset) + 1
    return offset


def read(stream, name, *, delimiter=None, column=None, keep_infinite=False,
         max_values=DEFAULT_MAX_VALUES, all_fields=False, decimal_comma=False):
    """The values of a binary stream as an array('d'), NaN for missing values."""
    sample = _Sample(name, delimiter, column, keep_infinite, max_values, all_fields,
                     decimal_comma)
    for text, error, number in _blocks(stream, sample):
        sample.block(text, number)
        if error is not None:
            sample.finish()
            raise error
    sample.finish()
    return sample.values


def read_sample(name, column=None, stdin=None, *, delimiter=None, keep_infinite=False,
                max_values=DEFAULT_MAX_VALUES, all_fields=False, decimal_comma=False):
    """The values of one file ('-': standard input) as a float64 array, NaN for missing."""
    options = dict(delimiter=delimiter, column=column, keep_infinite=keep_infinite,
                   max_values=max_values, all_fields=all_fields, decimal_comma=decimal_comma)
    try:
        if name == "-":
            stream = stdin if stdin is not None else sys.stdin.buffer
            values = read(stream, name, **options)
        else:
            with open(name, "rb") as stream:
                values = read(stream, name, **options)
    except OSError as error:
        raise InputError(f"{name}: cannot read: {error.strerror or error}") from None
    arr = np.frombuffer(values, dtype=np.float64) if len(values) else np.empty(0)
    if not np.any(~np.isnan(arr)):
        raise InputError(f"{name}: no values" + (" (only missing ones)" if arr.size else ""))
    return arr
