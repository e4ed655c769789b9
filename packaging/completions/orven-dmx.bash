# bash completion for orven-dmx, the ORVEN DMX Config Tool's command-line companion.
# Installed as bash-completion's completions/orven-dmx (loaded on first use); can also be sourced.

# Where the device nodes are (a test points this elsewhere).
_orven_dmx_dev=${_orven_dmx_dev:-/dev}

# The serial ports a Config Cable may be: stable names first, then the USB serial devices.
_orven_dmx_ports()
{
    local p
    for p in "$_orven_dmx_dev"/serial/by-id/* "$_orven_dmx_dev"/ttyUSB* "$_orven_dmx_dev"/ttyACM*; do
        [[ -e $p ]] && printf '%s\n' "$p"
    done
}

_orven_dmx()
{
    local commands="mode led-mode address restore-address blackout restart sync factory-reset
        show-address show-firmware tube-type enter-bootloader exit-bootloader firmware list modes decode monitor journal rig help"
    local rig_commands="plan apply address show export"
    local globals="-p --port -t --target -y --yes -v --verbose -q --quiet -h --help -V --version"
    local led_modes="rgbw-mix-8bit rgbw-8bit rgb-8bit w-8bit rgbw-mix-16bit rgbw-16bit rgb-16bit w-16bit
        rgbw-mix-static rgbw-static rgb-static w-static tw-8bit tw-16bit tw-static"
    local blackouts="Disabled 1s 5s 10s 30s 1min 5min 10min 30min"
    local tube_types="rgbw tw mv4r"
    local with_value="-p|--port|-t|--target|--rgb|--white|--tw|--bootloader-delay|--tube-type|--first|--step|--led-mode|--blackout|--mode|--tubes|--since|--labels"

    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--port=DEV": bash splits at "=", so the option is one word further back.
    if [[ $cur == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    COMPREPLY=()
    case $prev in
        -p | --port)
            mapfile -t COMPREPLY < <(compgen -W "$(_orven_dmx_ports)" -- "$cur")
            return
            ;;
        -t | --target)
            mapfile -t COMPREPLY < <(compgen -W "all" -- "$cur")
            return
            ;;
        --tube-type)
            mapfile -t COMPREPLY < <(compgen -W "$tube_types" -- "$cur")
            return
            ;;
        --since)
            mapfile -t COMPREPLY < <(compgen -W "today yesterday" -- "$cur")
            return
            ;;
        --led-mode)
            mapfile -t COMPREPLY < <(compgen -W "$led_modes" -- "$cur")
            return
            ;;
        --blackout)
            mapfile -t COMPREPLY < <(compgen -W "$blackouts" -- "$cur")
            return
            ;;
        --mode)
            mapfile -t COMPREPLY < <(compgen -W "live config test" -- "$cur")
            return
            ;;
        --tubes | --labels)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        --rgb | --white | --tw | --bootloader-delay | --first | --step)
            return
            ;;
    esac

    # The command word (with a group's, its own: "rig plan") and how many arguments it already has.
    local i word command="" arguments=0 options_done=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $options_done ]]; then
            if [[ $word == "--" ]]; then
                options_done=1
                continue
            fi
            if [[ $word == -* ]]; then
                # An option's value is the next word, unless given with "=".
                if [[ $word =~ ^($with_value)$ ]] && [[ ${COMP_WORDS[i + 1]} != "=" ]]; then
                    ((i++))
                elif [[ ${COMP_WORDS[i + 1]} == "=" ]]; then
                    ((i += 2))
                fi
                continue
            fi
        fi
        if [[ -z $command ]]; then
            command=$word
        elif [[ $command == rig ]]; then
            command="rig $word"
        else
            ((arguments++))
        fi
    done

    if [[ $cur == -* && -z $options_done ]]; then
        local options=$globals
        case $command in
            led-mode) options+=" --rgb --white --tw" ;;
            firmware) options+=" --enter-bootloader --bootloader-delay" ;;
            list) options+=" --all --json" ;;
            modes) options+=" --tube-type" ;;
            monitor) options+=" --pty --json --rig --tubes" ;;
            journal) options+=" --since --json --csv" ;;
            "rig plan") options+=" --json --changed-only" ;;
            "rig apply") options+=" --changed-only" ;;
            "rig address") options+=" --first --resume --step --tube-type --led-mode --rgb --white --tw --blackout --mode" ;;
            "rig show") options+=" --json" ;;
            "rig export") options+=" --force --labels" ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi

    if [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        return
    fi
    # Every command takes at most one argument (help: a group's command after the group).
    if [[ $command == help ]] && ((arguments == 1)); then
        for ((i = 1; i < COMP_CWORD; i++)); do
            if [[ ${COMP_WORDS[i]} == rig ]]; then
                mapfile -t COMPREPLY < <(compgen -W "$rig_commands" -- "$cur")
                return
            fi
        done
    fi
    ((arguments > 0)) && return

    local words=""
    case $command in
        mode) words="live config test" ;;
        led-mode) words=$led_modes ;;
        blackout) words=$blackouts ;;
        tube-type) words=$tube_types ;;
        help) words=$commands ;;
        rig) words=$rig_commands ;;
        firmware | decode | monitor | "rig plan" | "rig apply" | "rig export")
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        *) return ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}

complete -F _orven_dmx orven-dmx
