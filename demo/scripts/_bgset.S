#RULE_BG
;; Background sets: a "#" line names a set, the lines after it are its parts.
;; The evening house with a street lamp and a cat laid over it (part, x, y).
#HOUSE_EVENING
BG02
BGP_LAMP,260,330
BGP_CAT,760,540
