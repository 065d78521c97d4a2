#RULE_SPR
;; Sprite sets: a "#" line names a set, the lines after it are its parts (picture, x, y).
#HINATA
CHR01
