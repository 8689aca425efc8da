# Variables on the command line that var_declared.pas declares itself, and two it does not.
set(extra_args --var LIMIT=41 --var NAZWA=Zażółć --var WLACZONE=True --var WYNIK --var POZA=spoza --var BRAK)
