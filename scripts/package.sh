#!/usr/bin/env bash
# Builds the release package for messenger users:
#   build/dist/lumarix-<version>-win32.zip
# holding lumarix.dll (the 32-bit build of preset windows-x86, as it is),
# CZYTAJ.txt and ZMIANY.txt (Polish), README.txt and CHANGES.txt (English) and
# SHA256SUMS, and beside it the zip's checksum, lumarix-<version>-win32.zip.sha256.
# The version is the project version in CMakeLists.txt, which also feeds the
# DLL's version resource. ZMIANY.txt and CHANGES.txt are the release notes,
# written for each version in release-notes/<version>/; a version without
# them is not packaged. README.txt and CZYTAJ.txt list the README's key words.
# The same commit gives the same zip, byte for byte, in any folder, at any time
# of day, in any time zone and under any umask: the DLL names its commit and
# carries the commit's time (CMakeLists.txt), and the zip takes that time, UTC,
# fixed file modes and a fixed order. Stage 60 proves it with a second build.
# Usage: scripts/package.sh
source "$(dirname "$0")/lib.sh"
ensure_packages "${BASE_PACKAGES[@]}" g++-mingw-w64-i686 zip
# Only the DLL goes into the package.
(cd "$ROOT" && cmake --preset windows-x86 >/dev/null && cmake --build --preset windows-x86 --target lumarix) >&2

version="$(project_version)"
[ -n "$version" ] || { echo "scripts/package.sh: no project version in CMakeLists.txt" >&2; exit 1; }
notes="$ROOT/release-notes/$version"
for text in CHANGES.txt ZMIANY.txt; do
    [ -s "$notes/$text" ] || {
        echo "scripts/package.sh: version $version has no release notes: write release-notes/$version/$text" >&2
        exit 1
    }
done
# The README's list of key words (the block after its "<!-- the key words" line).
key_words="$(awk '/^<!-- the key words/ { marked = 1; next }
    marked && /^```text$/ { listing = 1; next }
    listing && /^```$/ { exit }
    listing' "$ROOT/README.md" | fmt -w 72 | sed 's/^/  /')"
[ -n "$key_words" ] || { echo "scripts/package.sh: README.md lists no key words" >&2; exit 1; }
commit="$(sed -n 's/^#define SOURCE_COMMIT_TEXT "\(.*\)"$/\1/p' "$ROOT/build/windows-x86/generated/source_commit.h")"
[[ "$commit" =~ ^commit\ [0-9a-f]{40}$ ]] ||
    echo "scripts/package.sh: warning: the DLL says \"$commit\": this package cannot be rebuilt from a commit" >&2
dist="$ROOT/build/dist"
name="lumarix-$version-win32"
stage="$dist/$name"
rm -rf "$stage" "$dist/$name.zip" "$dist/$name.zip.sha256"
mkdir -p "$stage"
cp "$ROOT/build/windows-x86/lumarix.dll" "$stage/"

# The texts are for Notepad on Windows: CRLF line ends, and UTF-8 with a
# byte-order mark, which every Notepad since Windows XP reads as UTF-8 whatever
# the system's code page, so the Polish letters show right everywhere.
write_text() {
    { printf '\xEF\xBB\xBF'; sed 's/$/\r/'; } >"$stage/$1"
}

write_text CZYTAJ.txt <<EOF
Lumarix $version - kolorowanie składni Delphi w wiadomościach

Wtyczka koloruje kod źródłowy Delphi, który w wiadomości stoi między
[delphi] i [/delphi]: komentarze, słowa kluczowe, stringi, cyfry i operatory
dostają kolor i styl wybrane w ustawieniach. Tekst poza blokiem zostaje bez zmian.

Instalacja
1. Zamknij komunikator.
2. Skopiuj lumarix.dll do folderu wtyczek komunikatora (tam, gdzie leżą
   jego pozostałe wtyczki DLL, obok programu komunikatora).
3. Uruchom komunikator. Wtyczka nazywa się "Lumarix" i ma własną stronę
   ustawień o tej samej nazwie.
Wtyczka jest 32-bitowa i potrzebuje tylko bibliotek samego Windows
(KERNEL32.dll, msvcrt.dll); nie trzeba niczego doinstalowywać.

Ustawienia
Na stronie "Lumarix" każda kategoria ma pole koloru i przełączniki
Pogrubiony, Pochylony, Podkreślony. Kolor wpisujemy w postaci szesnastkowej
z # na początku: #RRGGBB, na przykład #00AA00 (zielony) albo #7F0055.
Kliknięcie nazwy kategorii ukrywa jej pole koloru, a drugie kliknięcie
pokazuje je znowu; kolory i kolorowanie zostają bez zmian.

Co jest kolorowane
Słowa kluczowe (bez względu na wielkość liter), stringi '...', komentarze
{ ... }, (* ... *) i // ..., liczby oraz operatory razem ze spacjami
i końcami wierszy między nimi. Liczba jest kolorowana tylko tam, gdzie stoi
po operatorze, spacji albo końcu wiersza, więc \$FF, #13 i liczba na samym
początku bloku zostają bez koloru. Słowa kluczowe:
$key_words

Gdy nic nie jest kolorowane
- Znaczniki piszemy małymi literami i zawsze oba: [delphi] ... [/delphi].
- Po skopiowaniu DLL trzeba ponownie uruchomić komunikator.
Gdy kolor nie działa: sprawdź, czy ma postać #RRGGBB.

Odinstalowanie
Zamknij komunikator, usuń lumarix.dll z folderu wtyczek i uruchom go znowu.
Ustawienia wtyczki (klucze LX/...) zostają w ustawieniach komunikatora;
wtyczka nie zapisuje niczego innego.

Co robi to wydanie: ZMIANY.txt.

Źródła
Ten lumarix.dll jest zbudowany z kodu źródłowego Lumarix:
  $commit
w repozytorium projektu oznaczony jako v$version.

Sprawdzenie paczki
Sumy kontrolne plików są w SHA256SUMS. W folderze z rozpakowanymi plikami
sprawdza je wszystkie (w Linuksie) polecenie
  sha256sum -c SHA256SUMS
a w Windows polecenie certutil -hashfile lumarix.dll SHA256 wypisuje sumę,
którą porównujemy z wierszem lumarix.dll w SHA256SUMS.
lumarix.dll podaje commit, z którego go zbudowano (pole Comments zasobu
wersji; w PowerShell: (Get-Item lumarix.dll).VersionInfo.Comments).
Zbudowana z tego commita w Debianie 12 poleceniem scripts/package.sh
paczka wychodzi bajt w bajt taka sama: zip ma tę samą sumę SHA-256.
EOF

write_text ZMIANY.txt <"$notes/ZMIANY.txt"
write_text README.txt <<EOF
Lumarix $version - Delphi syntax colouring in chat messages

The plug-in colours Delphi source that a chat message holds between [delphi]
and [/delphi]: comments, key words, strings, numbers and operators get the
colour and style chosen on its settings page. Text outside the block stays
as it was.

Installing
1. Close the messenger.
2. Copy lumarix.dll into the messenger's plug-in folder (where its other
   plug-in DLLs are, beside the messenger's program).
3. Start the messenger. The plug-in is called "Lumarix" and has a settings
   page of the same name.
The plug-in is 32-bit and needs only Windows' own libraries (KERNEL32.dll,
msvcrt.dll); there is nothing else to install.

Settings
On the "Lumarix" page each category has a colour field and the switches
Pogrubiony (bold), Pochylony (italic) and Podkreślony (underline). Enter a
colour in hexadecimal starting with #: #RRGGBB, for example #00AA00 (green)
or #7F0055.
Clicking a category's name hides its colour field, and a second click
shows it again; the colours and the highlighting stay as they are.

What is coloured
Key words (in any case), strings '...', comments { ... }, (* ... *) and
// ..., numbers, and operators with the spaces and line breaks between
them. A number is coloured only where it follows an operator, a space or a
line break, so \$FF, #13 and a number at the very start of a block stay
plain. The key words:
$key_words

When nothing is coloured
- The markers are lower case, and both are needed: [delphi] ... [/delphi].
- After copying the DLL the messenger must be restarted.
When a colour is ignored: check that it has the form #RRGGBB.

Uninstalling
Close the messenger, delete lumarix.dll from the plug-in folder and start it
again. The plug-in's settings (keys LX/...) stay in the messenger's settings;
the plug-in writes nothing else.

What this release does: CHANGES.txt.

Source
This lumarix.dll is built from the Lumarix source at
  $commit
which the project's repository tags v$version.

Checking the package
SHA256SUMS holds the files' checksums. In the folder the files were
unpacked to, this command (on Linux) checks them all:
  sha256sum -c SHA256SUMS
On Windows, certutil -hashfile lumarix.dll SHA256 prints the sum to
compare with the line of lumarix.dll in SHA256SUMS.
lumarix.dll names the commit it was built from (Comments in its version
resource; in PowerShell: (Get-Item lumarix.dll).VersionInfo.Comments).
Built from that commit on Debian 12 with scripts/package.sh, the package
comes out the same, byte for byte: the zip has the same SHA-256 sum.
EOF

write_text CHANGES.txt <"$notes/CHANGES.txt"

files=(lumarix.dll CZYTAJ.txt README.txt ZMIANY.txt CHANGES.txt)
(cd "$stage" && sha256sum "${files[@]}" >SHA256SUMS)
# Fixed times, modes and order, so the same files give the same zip. The time
# is the commit's; zip stores it as local time, so the zone is fixed too.
touch -d "@$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)" "$stage"/*
chmod 644 "$stage"/*
(cd "$stage" && TZ=UTC zip -q -X "../$name.zip" "${files[@]}" SHA256SUMS)
rm -rf "$stage"
(cd "$dist" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "$dist/$name.zip"
