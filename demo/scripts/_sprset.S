#RULE_SPR
;; Sprite sets: a "#" line names a set, the lines after it are its parts (picture, x, y).
#HINATA
CHR01
;; Smiling: closed eyes and a blush laid over the body's face.
#HINATA_SMILE
CHR01
CHR01_SMILE,130,170
;; A face beside the message window: the portrait (x, y offset) and a blush over it.
#FACE_HINATA
FACE01,20,-10
FACE01_BLUSH,40,110
