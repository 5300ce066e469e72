#!/usr/bin/env bash
# check_catalogue.sh SOURCE_DIR WORK_DIR: the texts that Tr(), N_() and UsageError() mark in the
# sources against po/ru.po — none missing, none left over, none untranslated or fuzzy.
set -euo pipefail
src=$1 work=$2
cd "$src"
# The sources of the checkout (new files too), or every source file outside one.
mapfile -t files < <(git ls-files -co --exclude-standard -- 'app/*.cpp' 'app/*.h' 'common/*.cpp' \
  'emulator/*.cpp' 'store/*.cpp' 'archive/*.cpp' 2>/dev/null ||
  find app common emulator store archive -name '*.cpp' -o -name '*.h')
xgettext --from-code=UTF-8 --language=C++ --keyword=Tr --keyword=N_ --keyword=UsageError:2 \
  --flag=UsageError:2:c-format -o "$work/tavrel.pot" "${files[@]}"
status=0
# Every marked text has its entry...
msgcmp --use-untranslated po/ru.po "$work/tavrel.pot" || status=1
# ...and every entry a marked text (msgcmp the other way round: "this message is not used").
msgcmp --use-untranslated "$work/tavrel.pot" po/ru.po || status=1
# ...translated, not fuzzy.
if msgattrib --untranslated --only-fuzzy --no-obsolete po/ru.po | grep -q '^msgid'; then
  echo "po/ru.po has fuzzy entries" >&2; status=1
fi
if [ -n "$(msgattrib --untranslated --no-obsolete po/ru.po | grep -v '^msgid ""$' | grep '^msgid')" ]; then
  echo "po/ru.po has untranslated entries" >&2; status=1
fi
exit $status
