; RAN.COM: says that it ran. A disc with it as its first file shows
; whether a command ran the first file it found.
        org 0x0100
        ld de,Ran
        ld c,9
        jp 0x0005
Ran:    defm "RAN.COM ran",13,10,"$"
