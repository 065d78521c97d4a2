;; Global definitions of the demo. The first line is never read.
#HERO	陽向
#FRIEND	湊
