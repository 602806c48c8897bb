% Every call outside the contract is refused through Octave's error report,
% with the input named and the identifier of its kind, before any output
% exists; the inputs stay untouched and Octave keeps working afterwards.
randn('state', 3);
valid = quenmir_valid_call(5);
[reference, err] = quenmir_call_checked(valid, 3);
quenmir_check(isempty(err), 'the valid five-body call was refused');
bitsOf = @(x) typecast(full(x(:)), 'uint64');

% --- the number of inputs and outputs
for nout = [0 1 2 4]
    [~, err] = quenmir_call_checked(valid, nout);
    quenmir_check(~isempty(err) && strcmp(err.message, 'quenmir: Wrong number of parameters') ...
                  && strcmp(err.identifier, 'quenmir:argumentCount'), '%d outputs not refused as expected', nout);
end
for args = {valid(1:17), [valid {1}], {}}
    [~, err] = quenmir_call_checked(args{1}, 3);
    quenmir_check(~isempty(err) && strcmp(err.message, 'quenmir: Wrong number of parameters'), ...
                  '%d inputs not refused as expected', numel(args{1}));
end
% No output is assigned by a refused call.
clear refusedOutput;
try
    [refusedOutput, b] = quenmir(valid{:}); %#ok<ASGLU>
catch
end
quenmir_check(~exist('refusedOutput', 'var'), 'a refused call assigned an output');

% --- bad inputs: {what, position (0-based), value, identifier, message}
m = @(p, text) sprintf('input %d (%s) %s', p, ...
    {'bodyCount', 'constraintCount', 'linkStride', 'contactStrength', 'contactWidth', 'axisA', 'axisB', ...
     'axisC', 'distalOffset', 'proximalOffset', 'contactSiteA', 'contactSiteB', 'bodyPose', 'restAngleA', ...
     'restAngleB', 'restAngleC', 'anchorTarget', 'clampDirections'}{p + 1}, text);
notDouble = 'must be a real double array, got ';
cases = {
    'function handle',  5, @sin,              'quenmir:badType',  m(5, [notDouble 'function_handle'])
    'function handle',  0, @() 5,             'quenmir:badType',  m(0, [notDouble 'function_handle'])
    'cell',             5, {1, 2, 3},         'quenmir:badType',  m(5, [notDouble 'cell'])
    'cell',             1, {33},              'quenmir:badType',  m(1, [notDouble 'cell'])
    'struct',           12, struct('a', 1),   'quenmir:badType',  m(12, [notDouble 'struct'])
    'char',             2, '6',               'quenmir:badType',  m(2, [notDouble 'char'])
    'logical',          16, true(3, 1),       'quenmir:badType',  m(16, [notDouble 'logical'])
    'int32',            0, int32(5),          'quenmir:badType',  m(0, [notDouble 'int32'])
    'single',           17, single(ones(3, 2)), 'quenmir:badType', m(17, [notDouble 'single'])
    'object',           3, containers.Map(),  'quenmir:badType',  m(3, [notDouble 'containers.Map'])
    'complex',          7, complex(ones(3, 5), 0), 'quenmir:badType', m(7, 'must be a real double array, got a complex double array')
    'complex count',    0, 5 + 1i,            'quenmir:badType',  m(0, 'must be a real double array, got a complex double array')
    'sparse',           13, sparse(ones(1, 4)), 'quenmir:badType', m(13, 'must be a full double array, got a sparse double array')
    'sparse count',     1, sparse(33),        'quenmir:badType',  m(1, 'must be a full double array, got a sparse double array')
    'empty count',      0, [],                'quenmir:badCount', m(0, 'must hold a number, got an empty array')
    'empty count',      2, zeros(1, 0),       'quenmir:badCount', m(2, 'must hold a number, got an empty array')
    'zero bodies',      0, 0,                 'quenmir:badCount', m(0, 'must be at least 1, got 0')
    'negative bodies',  0, -2.7,              'quenmir:badCount', m(0, 'must be at least 1, got -2')
    'NaN',              0, NaN,               'quenmir:badCount', m(0, 'must be a finite number, got NaN')
    'NaN',              1, NaN,               'quenmir:badCount', m(1, 'must be a finite number, got NaN')
    'Inf',              1, Inf,               'quenmir:badCount', m(1, 'must be a finite number, got Inf')
    '-Inf',             2, -Inf,              'quenmir:badCount', m(2, 'must be a finite number, got -Inf')
    'huge',             0, 1e10,              'quenmir:badCount', m(0, 'must lie within the 32-bit signed range, got 10000000000')
    'huge negative',    2, -1e10,             'quenmir:badCount', m(2, 'must lie within the 32-bit signed range, got -10000000000')
    'too many bodies',  0, 6e7,               'quenmir:badCount', m(0, 'must be at most 51130563 (42 entries per body must fit a 32-bit count), got 60000000')
    'M wrong',          1, 32,                'quenmir:badCount', m(1, 'must be 6*bodyCount+3 = 33, got 32')
    'M wrong',          1, 34,                'quenmir:badCount', m(1, 'must be 6*bodyCount+3 = 33, got 34')
    'S wrong',          2, 5.99,              'quenmir:badCount', m(2, 'must be 6, got 5')
    'S wrong',          2, -6,                'quenmir:badCount', m(2, 'must be 6, got -6')
    'empty scalar',     3, [],                'quenmir:tooShort', m(3, 'must hold a number, got an empty array')
    'empty scalar',     4, zeros(0, 3),       'quenmir:tooShort', m(4, 'must hold a number, got an empty array')
    'too short',        5, ones(3, 4),        'quenmir:tooShort', m(5, 'must hold at least 15 doubles (3 per body), got 12')
    'too short',        6, ones(1, 14),       'quenmir:tooShort', m(6, 'must hold at least 15 doubles (3 per body), got 14')
    'too short',        7, [],                'quenmir:tooShort', m(7, 'must hold at least 15 doubles (3 per body), got 0')
    'too short',        8, ones(11, 1),       'quenmir:tooShort', m(8, 'must hold at least 12 doubles (3 per body but the last), got 11')
    'too short',        9, ones(3, 4),        'quenmir:tooShort', m(9, 'must hold at least 15 doubles (3 per body), got 12')
    'too short',        10, ones(5, 1),       'quenmir:tooShort', m(10, 'must hold at least 6 doubles (3 per body but the last three), got 5')
    'too short',        11, ones(3, 4),       'quenmir:tooShort', m(11, 'must hold at least 15 doubles (3 per body, at least 3), got 12')
    'too short',        12, ones(7, 4),       'quenmir:tooShort', m(12, 'must hold at least 31 doubles (7 per body, the origin alone of the last), got 28')
    'too short',        13, ones(1, 3),       'quenmir:tooShort', m(13, 'must hold at least 4 doubles (1 per link), got 3')
    'too short',        14, [],               'quenmir:tooShort', m(14, 'must hold at least 4 doubles (1 per link), got 0')
    'too short',        15, 1,                'quenmir:tooShort', m(15, 'must hold at least 4 doubles (1 per link), got 1')
    'too short',        16, [1 2],            'quenmir:tooShort', m(16, 'must hold at least 3 doubles (a point), got 2')
    'too short',        17, ones(3, 1),       'quenmir:tooShort', m(17, 'must hold at least 6 doubles (two directions), got 3')
};
for k = 1:rows(cases)
    [what, position, value, identifier, message] = cases{k, :};
    args = valid;
    args{position + 1} = value;
    [~, err] = quenmir_call_checked(args, 3);
    quenmir_check(~isempty(err), '%s at input %d was accepted', what, position);
    quenmir_check(strcmp(err.identifier, identifier) && strcmp(err.message, ['quenmir: ' message]), ...
                  '%s at input %d: got [%s] "%s", want [%s] "%s"', what, position, err.identifier, err.message, ...
                  identifier, message);
    % Octave is still alive and the module still right after every refusal.
    [again, err] = quenmir_call_checked(valid, 3);
    quenmir_check(isempty(err) && isequal(bitsOf(again{2}), bitsOf(reference{2})), ...
                  'the valid call changed after refusing %s at input %d', what, position);
end
printf('%d bad inputs refused with their messages\n', rows(cases));

% --- what is accepted: fractional counts, a stride without effect, extra
% elements, free shapes, non-finite data
args = valid;
args(1:3) = {5.9, 33.2, 6.99};
[out, err] = quenmir_call_checked(args, 3);
quenmir_check(isempty(err) && isequal(bitsOf(out{2}), bitsOf(reference{2})) && isequal(bitsOf(out{1}), bitsOf(reference{1})), ...
              'counts 5.9, 33.2, 6.99 do not give the five-body call');
args = valid;
args{1} = [5 7];
[out, err] = quenmir_call_checked(args, 3);
quenmir_check(isempty(err) && isequal(bitsOf(out{1}), bitsOf(reference{1})), 'a first input [5 7] does not give N = 5');
args = valid;
args{6} = reshape(valid{6}, 1, 3, 5);
args{14} = [valid{14} 1 2 3];
[out, err] = quenmir_call_checked(args, 3);
quenmir_check(isempty(err) && isequal(bitsOf(out{3}), bitsOf(reference{3})), '3-D or longer inputs change the result');

one = quenmir_valid_call(1);
one(3) = {-2.7};
one([7 9 10 11 14 15 16]) = {[]};
one{12} = [1 2 3];
[out, err] = quenmir_call_checked(one, 3);
quenmir_check(isempty(err) && isequal(size(out{2}), [6 9]) && nzmax(out{2}) == 33, ...
              'one body with the shortest inputs and stride -2.7 refused or misshaped');

args = valid;
args{13} = NaN(7, 5);
[out, err] = quenmir_call_checked(args, 3);
[i, j] = find(out{2});
[i0, j0] = find(reference{2});
quenmir_check(isempty(err) && isequal(i, i0) && isequal(j, j0) && nnz(out{2}) == 201, ...
              'NaN poses changed the stored pattern');
disp('PASS test_quenmir_errors');
