#!/usr/bin/perl
# Which of the quoted trace lines read on standard input (one a line, "..." for
# what the quote leaves out) the code of SOURCE_DIR/src logs as an incident; prints
# each one it does not, with why.
#
# A quote is found by the longest text of a string literal of the code that it
# contains; that literal is an incident when the statement that holds it flags
# one, or when the value it goes into does: a local variable the same function
# then passes on, or the value a function returns, at any of its calls. A statement
# flags an incident when it passes anything but "false" as the incident of a
# trace line (line(text, incident), lineOf(parts, incident), TraceLog(m1, m2,
# text, incident), TraceLogEncadre(m1, m2, text, frame, incident)), or calls a
# function that does so with one of its parameters (Sound4Sessions::report, the
# error report). "Err: n (description)" is the error report's own form: the
# description must be one of the code's, and the report an incident.
#
# Usage: incident_lines.pl SOURCE_DIR < quotes
use strict;
use warnings;
use utf8;
use open qw(:std :encoding(UTF-8));
use File::Find;

my $source = shift or die "usage: $0 SOURCE_DIR\n";
my @files;
find(sub { push @files, $File::Find::name if /\.cpp$/ }, "$source/src");
@files = sort @files;

my @literals;   # text of each literal
my @statements; # {file, function, text, literals => [ids]}
my %functions;  # name => [statement ids of its body]
my %params;     # name => {text parameter => its place}

# The code without comments, each string or character literal (adjacent ones
# joined) replaced by "§id§".
sub stripped {
    my ($code) = @_;
    my $out = '';
    my $open; # id of the literal being joined
    while ($code =~ m{\G(?:(//[^\n]*|/\*.*?\*/)|(?<=[0-9])'|(["'])((?:[^"'\\]|\\.|(?!\2)["'])*)\2|([^"'/]+|.))}gs) {
        next if defined $1;
        if (!defined $2) {
            $out .= $4 // "'";
            next;
        }
        my ($quote, $text) = ($2, $3);
        $text =~ s/\\(u[0-9a-fA-F]{4}|.)/
            length $1 > 1 ? chr(hex(substr($1, 1))) : $1 eq 'n' ? "\n" : $1 eq 'r' ? "\r" : $1 eq 't' ? "\t" : $1/ge;
        if (defined $open && $quote eq '"' && $out =~ /§$open§\s*$/) {
            $literals[$open] .= $text; # "a" "b" is one literal
        } else {
            push @literals, $text;
            $open = $#literals;
            $out .= " §$open§ ";
        }
    }
    return $out;
}

# The text parameters of a function header "... name(type a, type b = x) const",
# by name: their places in the list.
sub parameters {
    my ($list) = @_;
    my %names;
    my $place = 0;
    for my $p (split /,(?![^(<{]*[)>}])/, $list) {
        $p =~ s/=.*//s;
        $names{$1} = $place
            if $p =~ /QString|QByteArray|QLatin1String|char\s*\*|initializer_list/ &&
               $p =~ /(\w+)\s*(?:\[\])?\s*$/;
        ++$place;
    }
    return \%names;
}

for my $file (@files) {
    open my $in, '<', $file or die "$file: $!";
    local $/;
    my $code = stripped(<$in>);
    close $in;
    # Top-level blocks (a namespace's are gone through): functions, and the
    # blocks of statements within them. "{" opens a block after ")", "]", "else",
    # "do", "try", "mutable", "const", ";", "{", "}" or a label; another "{" is a
    # braced list, part of its statement.
    my @stack; # kinds of the open braces: namespace, block, list
    my ($function, $header, $statement) = ('', '', '');
    my $depth = 0; # blocks open within the function
    my $flush = sub {
        my $text = $statement;
        $statement = '';
        return if $depth == 0 || $text !~ /\S/;
        $text =~ s/^(?:\s*(?:case\s+(?:[^:]|::)+:(?!:)|default\s*:))+//s;
        my @ids = $text =~ /§(\d+)§/g;
        push @statements, {file => $file, function => $function, text => $text, literals => \@ids};
        push @{$functions{$function}}, $#statements;
    };
    for my $c ($code =~ /[{};]|[^{};]+/g) {
        if ($c eq '{') {
            my $before = $depth == 0 ? $header : $statement;
            if ($depth == 0 && $before =~ /\bnamespace\b[^;{}]*$|extern\s*§\d+§\s*$/) {
                push @stack, 'namespace';
                $header = '';
            } elsif ($before =~ /(?:[)\]]|\b(?:else|do|try|mutable|const|noexcept|override))\s*$/ ||
                     $before !~ /\S/ || $before =~ /(?<!:):\s*$/) {
                if ($depth == 0) {
                    my $list;
                    ($function, $list) =
                        $header =~ /(~?\w+)\s*(\((?:[^()]++|(?-1))*+\))/ ? ($1, $2) : ('', '()');
                    $params{$function} = {%{$params{$function} // {}},
                                          %{parameters(substr($list, 1, -1))}}
                        if $function;
                    $function = "$file:" if !$function;
                    $header = '';
                } else {
                    $flush->();
                }
                push @stack, 'block';
                ++$depth;
            } else {
                push @stack, 'list';
                $depth == 0 ? ($header .= $c) : ($statement .= $c);
            }
            next;
        }
        if ($c eq '}') {
            my $kind = pop @stack // 'block';
            if ($kind eq 'list') {
                $depth == 0 ? ($header .= $c) : ($statement .= $c);
            } elsif ($kind eq 'block') {
                $flush->();
                --$depth;
            }
            $header = '' if $depth == 0;
            next;
        }
        if ($c eq ';') {
            if ($depth == 0) {
                $header = '';
            } else {
                $flush->();
            }
            next;
        }
        $depth == 0 ? ($header .= $c) : ($statement .= $c);
    }
}

# The arguments of each call of one of the names in a statement.
sub calls {
    my ($text, $names) = @_;
    my @found;
    while ($text =~ /\b($names)\s*(\((?:[^()]++|(?-1))*+\))/g) {
        my ($name, $args) = ($1, substr($2, 1, -1));
        my @args;
        my ($level, $arg) = (0, '');
        for my $c (split //, $args) {
            $level += $c =~ /[({\[]/ ? 1 : $c =~ /[)}\]]/ ? -1 : 0;
            if ($c eq ',' && $level == 0) {
                push @args, $arg;
                $arg = '';
            } else {
                $arg .= $c;
            }
        }
        push @args, $arg;
        push @found, [$name, @args];
    }
    return @found;
}

# Statements that flag an incident: a trace line's, then the calls of the
# functions that pass one of their parameters to one, until none is added.
# A flagged statement keeps the text it flags (the message, or the helper's
# arguments), to tell whether a function's parameter is what it flags.
my (@flags, @flagged);
for my $s (0 .. $#statements) {
    for my $call (calls($statements[$s]{text}, 'line|lineOf|TraceLog|TraceLogEncadre')) {
        my ($name, @args) = @$call;
        my ($message, $incident) = $name =~ /^line/ ? @args[0, 1]
                                 : $name eq 'TraceLog' ? @args[2, 3]
                                 : @args[2, 4];
        next if !defined $incident || $incident =~ /^\s*false\s*$/;
        $flags[$s] = 1;
        $flagged[$s] .= " $message";
    }
}
my %helper; # name => {place of a parameter it logs as an incident => 1}
for (;;) {
    my $added = 0;
    for my $name (keys %functions) {
        next if !$params{$name};
        for my $s (@{$functions{$name}}) {
            next if !$flags[$s];
            for my $parameter (keys %{$params{$name}}) {
                my $place = $params{$name}{$parameter};
                next if $helper{$name}{$place} || $flagged[$s] !~ /\b\Q$parameter\E\b/;
                $helper{$name}{$place} = 1;
                $added = 1;
            }
        }
    }
    last if !$added;
    my $names = join '|', map { quotemeta } keys %helper;
    for my $s (0 .. $#statements) {
        for my $call (calls($statements[$s]{text}, $names)) {
            my ($name, @args) = @$call;
            for my $place (keys %{$helper{$name}}) {
                next if !defined $args[$place];
                $flags[$s] = 1;
                $flagged[$s] .= " $args[$place]";
            }
        }
    }
}

# Whether statement s flags an incident, or passes its value on to one that does.
sub reaches {
    my ($s, $seen) = @_;
    return 0 if $seen->{$s}++;
    return 1 if $flags[$s];
    my $st = $statements[$s];
    my $text = $st->{text};
    if ($text =~ /^\s*return\b/) {
        my ($name) = $st->{function} =~ /^(~?\w+)$/ or return 0;
        for my $t (0 .. $#statements) {
            return 1 if $t != $s && $statements[$t]{text} =~ /(?<![\w.>])(?:\w+::)?\Q$name\E\s*\(/ &&
                        reaches($t, $seen);
        }
    } elsif ($text =~ /^\s*(?:[\w:<>,&*\s]*?[\s&*>])?(\w+)\s*\+?=(?!=)/) {
        my $variable = $1;
        for my $t (@{$functions{$st->{function}}}) {
            return 1 if $t != $s && $statements[$t]{text} =~ /(?<![\w.>])\Q$variable\E\b(?!\s*\()/ &&
                        reaches($t, $seen);
        }
    }
    return 0;
}

my %occurrences; # literal text => statement ids
for my $s (0 .. $#statements) {
    push @{$occurrences{$literals[$_]}}, $s for @{$statements[$s]{literals}};
}
my @texts = sort { length $b <=> length $a || $a cmp $b } grep { length >= 4 } keys %occurrences;

while (my $quote = <STDIN>) {
    chomp $quote;
    next if $quote eq '';
    if ($quote =~ /^Err: -?\d+ \((.+)\)$/) {
        my $description = $1;
        my $report = grep {
            $flags[$_] && $statements[$_]{file} =~ m{/ErrorReport\.cpp$} &&
              $flagged[$_] =~ /\bmessage\s*\(/
        } 0 .. $#statements;
        print "\"$quote\": the code has no error \"$description\"\n" if !$occurrences{$description};
        print "\"$quote\": the error report is not an incident\n" if !$report;
        next;
    }
    my ($text) = grep { index($quote, $_) >= 0 } @texts;
    if (!defined $text || length $text < 6) {
        print "\"$quote\": no text of the code found in it\n";
        next;
    }
    next if grep { reaches($_, {}) } @{$occurrences{$text}};
    print "\"$quote\": \"$text\" is logged, but not as an incident\n";
}
