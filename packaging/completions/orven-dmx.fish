# fish completion for orven-dmx, the ORVEN DMX Config Tool's command-line companion.

set -l commands mode led-mode address restore-address blackout restart sync factory-reset show-address \
    show-firmware tube-type enter-bootloader exit-bootloader firmware list modes decode monitor journal rig help
set -l led_modes rgbw-mix-8bit rgbw-8bit rgb-8bit w-8bit rgbw-mix-16bit rgbw-16bit rgb-16bit w-16bit \
    rgbw-mix-static rgbw-static rgb-static w-static tw-8bit tw-16bit tw-static
set -l blackouts Disabled 1s 5s 10s 30s 1min 5min 10min 30min
set -l tube_types rgbw tw mv4r

# The serial ports a Config Cable may be: stable names first, then the USB serial devices.
function __orven_dmx_ports
    set -l dev /dev
    set -q _orven_dmx_dev; and set dev $_orven_dmx_dev
    for port in $dev/serial/by-id/* $dev/ttyUSB* $dev/ttyACM*
        test -e $port; and echo $port
    end
end

set -l no_command "not __fish_seen_subcommand_from $commands"

complete -c orven-dmx -f
complete -c orven-dmx -s p -l port -x -a '(__orven_dmx_ports)' -d 'Serial port of the Config Cable'
complete -c orven-dmx -s t -l target -x -a all -d 'Tube address 1..512, or all (default: all)'
complete -c orven-dmx -s y -l yes -d 'Do not ask before a command that changes every tube'
complete -c orven-dmx -s v -l verbose -d 'Print each frame on standard error once it is on the wire'
complete -c orven-dmx -s q -l quiet -d 'Print nothing but errors'
complete -c orven-dmx -s h -l help -d 'Show the help'
complete -c orven-dmx -s V -l version -d 'Print the program name and version'

complete -c orven-dmx -n $no_command -a mode -d 'Set the operating mode: live, config or test'
complete -c orven-dmx -n $no_command -a led-mode -d 'Set the LED mode'
complete -c orven-dmx -n $no_command -a address -d 'Set the tube address'
complete -c orven-dmx -n $no_command -a restore-address -d 'Restore the previous tube address'
complete -c orven-dmx -n $no_command -a blackout -d 'Set the auto-blackout timeout'
complete -c orven-dmx -n $no_command -a restart -d 'Restart the tubes'
complete -c orven-dmx -n $no_command -a sync -d 'Synchronise the tubes'
complete -c orven-dmx -n $no_command -a factory-reset -d 'Reset the tubes to factory settings'
complete -c orven-dmx -n $no_command -a show-address -d 'Make the tubes flash their address'
complete -c orven-dmx -n $no_command -a show-firmware -d 'Make the tubes flash their firmware version'
complete -c orven-dmx -n $no_command -a tube-type -d 'Set the tube type'
complete -c orven-dmx -n $no_command -a enter-bootloader -d 'Put the tubes into their bootloader'
complete -c orven-dmx -n $no_command -a exit-bootloader -d 'Leave the bootloader'
complete -c orven-dmx -n $no_command -a firmware -d 'Stream a firmware file to tubes in their bootloader'
complete -c orven-dmx -n $no_command -a list -d 'List Config Cables'
complete -c orven-dmx -n $no_command -a modes -d 'List the LED modes, their short names and colours'
complete -c orven-dmx -n $no_command -a decode -d 'Decode captured line bytes'
complete -c orven-dmx -n $no_command -a monitor -d 'Decode the line live: a virtual cable or a capture'
complete -c orven-dmx -n $no_command -a journal -d 'What went on the wire, from the journal of the line'
complete -c orven-dmx -n $no_command -a rig -d 'Rigs: plan, apply, bench addressing'
complete -c orven-dmx -n $no_command -a help -d 'Show the help of a command'

complete -c orven-dmx -n '__fish_seen_subcommand_from mode' -a 'live config test'
complete -c orven-dmx -n '__fish_seen_subcommand_from led-mode' -a "$led_modes"
complete -c orven-dmx -n '__fish_seen_subcommand_from led-mode' -l rgb -x -d 'R,G,B of a static RGB, RGBW or RGBW_MIX mode'
complete -c orven-dmx -n '__fish_seen_subcommand_from led-mode' -l white -x -d 'White level 0..255 of w-static'
complete -c orven-dmx -n '__fish_seen_subcommand_from led-mode' -l tw -x -d 'LEVEL,BALANCE of tw-static'
complete -c orven-dmx -n '__fish_seen_subcommand_from blackout' -a "$blackouts"
complete -c orven-dmx -n '__fish_seen_subcommand_from tube-type' -a "$tube_types"
complete -c orven-dmx -n '__fish_seen_subcommand_from firmware' -F
complete -c orven-dmx -n '__fish_seen_subcommand_from firmware' -l enter-bootloader -d 'Send Enter Bootloader first, then pause'
complete -c orven-dmx -n '__fish_seen_subcommand_from firmware' -l bootloader-delay -x -d 'Pause after Enter Bootloader (ms)'
complete -c orven-dmx -n '__fish_seen_subcommand_from list' -l all -d 'Every serial port, not only Config Cables'
complete -c orven-dmx -n '__fish_seen_subcommand_from list' -l json -d 'A JSON array instead of text lines'
complete -c orven-dmx -n '__fish_seen_subcommand_from modes' -l tube-type -x -a "$tube_types" -d 'Only this tube type'
complete -c orven-dmx -n '__fish_seen_subcommand_from decode' -F
complete -c orven-dmx -n '__fish_seen_subcommand_from monitor' -F
complete -c orven-dmx -n '__fish_seen_subcommand_from monitor' -l pty -d 'Open a virtual cable and decode what is sent to it'
complete -c orven-dmx -n '__fish_seen_subcommand_from monitor' -l json -d 'One JSON object a line'
complete -c orven-dmx -n '__fish_seen_subcommand_from monitor' -l rig -d 'A table of what was commanded, per address'
complete -c orven-dmx -n '__fish_seen_subcommand_from journal' -l since -x -a 'today yesterday' -d 'Only what went out at TIME or later'
complete -c orven-dmx -n '__fish_seen_subcommand_from journal' -l json -d 'One JSON object a line'
complete -c orven-dmx -n '__fish_seen_subcommand_from journal' -l csv -d 'CSV with a header row'
complete -c orven-dmx -n '__fish_seen_subcommand_from monitor' -l tubes -r -F -d 'Simulate tubes: addresses (1,5,9) or a rig file'
set -l rig_commands plan apply address show export
set -l rig_none "__fish_seen_subcommand_from rig; and not __fish_seen_subcommand_from $rig_commands"
complete -c orven-dmx -n $rig_none -a plan -d 'Show the frames of a rig file'
complete -c orven-dmx -n $rig_none -a apply -d 'Send a rig file\'s plan'
complete -c orven-dmx -n $rig_none -a address -d 'Number tubes one at a time on the bench'
complete -c orven-dmx -n $rig_none -a show -d 'What each address was last told, from the journal'
complete -c orven-dmx -n $rig_none -a export -d 'The journal\'s tubes as a rig file'
complete -c orven-dmx -n '__fish_seen_subcommand_from rig; and __fish_seen_subcommand_from plan apply export' -F
complete -c orven-dmx -n '__fish_seen_subcommand_from rig; and __fish_seen_subcommand_from plan' -l json -d 'One JSON object per frame'
complete -c orven-dmx -n '__fish_seen_subcommand_from rig; and __fish_seen_subcommand_from plan apply' -l changed-only -d 'Leave out what the journal says each tube was last told'
complete -c orven-dmx -n '__fish_seen_subcommand_from rig; and __fish_seen_subcommand_from show' -l json -d 'One JSON object per address'
complete -c orven-dmx -n '__fish_seen_subcommand_from rig; and __fish_seen_subcommand_from export' -l force -d 'Replace the file when it exists'
complete -c orven-dmx -n '__fish_seen_subcommand_from rig; and __fish_seen_subcommand_from export' -l labels -r -F -d 'Take the labels from a rig file'
set -l rig_address "__fish_seen_subcommand_from rig; and __fish_seen_subcommand_from address"
complete -c orven-dmx -n $rig_address -l first -x -d 'Address of the first tube'
complete -c orven-dmx -n $rig_address -l resume -d 'Go on after the last address given, from the journal'
complete -c orven-dmx -n $rig_address -l step -x -d 'From one tube to the next'
complete -c orven-dmx -n $rig_address -l tube-type -x -a "$tube_types" -d 'Tube type sent to each tube'
complete -c orven-dmx -n $rig_address -l led-mode -x -a "$led_modes" -d 'LED mode sent to each tube'
complete -c orven-dmx -n $rig_address -l rgb -x -d 'R,G,B of a static RGB, RGBW or RGBW_MIX mode'
complete -c orven-dmx -n $rig_address -l white -x -d 'White level 0..255 of w-static'
complete -c orven-dmx -n $rig_address -l tw -x -d 'LEVEL,BALANCE of tw-static'
complete -c orven-dmx -n $rig_address -l blackout -x -a "$blackouts" -d 'Auto-blackout timeout sent to each tube'
complete -c orven-dmx -n $rig_address -l mode -x -a 'live config test' -d 'Operating mode sent to each tube'
complete -c orven-dmx -n '__fish_seen_subcommand_from help' -a "$commands"
