; CCP.COM: ends by jumping to the CCP's entry where programs find it from
; the BIOS's address (WBOOT - 0x1603, then +3), as some do to come back
; without a warm boot.
        org 0x0100
        ld de,Bye
        ld c,9
        call 5
        ld hl,(1)
        ld de,-0x1603+3
        add hl,de
        jp (hl)
Bye:    defm "to the CCP$"
