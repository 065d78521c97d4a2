#RULE_BG
;; Background sets: a "#" line names a set, the lines after it are its parts.
#HOUSE_EVENING
BG02
