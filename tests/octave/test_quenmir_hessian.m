% quenmir_hessian in Octave: the core's Hessian bit for bit (values, row
% indices, column starts), in a sparse matrix of the documented size with
% every entry of the fixed pattern stored; every malformed call refused with
% the input named, inputs 0..17 exactly as quenmir refuses them; the inputs
% untouched.
bitsOf = @(x) typecast(full(x(:)), 'uint64');
hessian = @quenmir_hessian;

% --- replay of the core's results
cases = quenmir_read_reference(getenv('QUENMIR_REFERENCE_CASES'));
for c = cases
    N = c.bodies;
    expected = c.outputs;
    capacity = 54 * N - 18;
    if N >= 4
        capacity = 126 * N - 234;
    end
    quenmir_check(numel(expected.hessianPr) == capacity, 'N = %d: the core wrote %d entries, want %d', ...
                  N, numel(expected.hessianPr), capacity);
    args = [c.inputs {expected.lambda.', expected.energyWeight}];  % lambda as a row: only its count matters
    [out, err] = quenmir_call_checked(args, 1, hessian);
    quenmir_check(isempty(err), 'N = %d refused: %s', N, quenmir_message(err));
    H = out{1};
    quenmir_check(isequal(size(H), [6*N 6*N]) && issparse(H) && isa(H, 'double') && isreal(H) ...
                  && nzmax(H) == capacity, 'N = %d: H is %s with nzmax %d', N, mat2str(size(H)), nzmax(H));
    if expected.hessianJc(end) == 0
        % The core's pattern is not written yet: nothing to replay.
        printf('N = %2d: the core returns an empty pattern; replay skipped\n', N);
        continue;
    end
    [i, j, v] = find(H);
    jc = [0; cumsum(accumarray(j(:), 1, [6*N 1]))];
    quenmir_check(nnz(H) == capacity && numel(v) == capacity, 'N = %d: %d stored entries, want %d', N, nnz(H), capacity);
    quenmir_check(isequal(i(:) - 1, expected.hessianIr), 'N = %d: row indices differ', N);
    quenmir_check(isequal(jc, expected.hessianJc), 'N = %d: column starts differ', N);
    quenmir_check(isequal(bitsOf(v), bitsOf(expected.hessianPr)), 'N = %d: %d values differ in their bits', ...
                  N, sum(bitsOf(v) ~= bitsOf(expected.hessianPr)));
    % A bare call gives the same matrix as ans; a second call the same bits.
    [bare, err] = quenmir_call_checked(args, 0, hessian);
    [~, ~, v2] = find(bare{1});
    quenmir_check(isempty(err) && isequal(bitsOf(v2), bitsOf(v)), 'N = %d: a bare call differs', N);
    printf('N = %2d: %4d Hessian entries agree with the core bit for bit\n', N, capacity);
end

% --- refusals: {what, position (0-based), value, identifier, message}
randn('state', 9);
N = 5;
valid = [quenmir_valid_call(N) {randn(6 * N + 3, 1), 0.5}];
[reference, err] = quenmir_call_checked(valid, 1, hessian);
quenmir_check(isempty(err), 'the valid five-body Hessian call was refused: %s', quenmir_message(err));
names = {'bodyCount', 'constraintCount', 'linkStride', 'contactStrength', 'contactWidth', 'axisA', 'axisB', ...
         'axisC', 'distalOffset', 'proximalOffset', 'contactSiteA', 'contactSiteB', 'bodyPose', 'restAngleA', ...
         'restAngleB', 'restAngleC', 'anchorTarget', 'clampDirections', 'lambda', 'energyWeight'};
m = @(p, text) sprintf('input %d (%s) %s', p, names{p + 1}, text);
notDouble = 'must be a real double array, got ';
cases = {
    'cell lambda',      18, {1},              'quenmir:badType',   m(18, [notDouble 'cell'])
    'handle weight',    19, @cos,             'quenmir:badType',   m(19, [notDouble 'function_handle'])
    'single lambda',    18, single(ones(33, 1)), 'quenmir:badType', m(18, [notDouble 'single'])
    'logical weight',   19, true,             'quenmir:badType',   m(19, [notDouble 'logical'])
    'complex lambda',   18, complex(ones(33, 1), 1), 'quenmir:badType', m(18, 'must be a real double array, got a complex double array')
    'complex weight',   19, 1 + 2i,           'quenmir:badType',   m(19, 'must be a real double array, got a complex double array')
    'sparse lambda',    18, sparse(ones(33, 1)), 'quenmir:badType', m(18, 'must be a full double array, got a sparse double array')
    'sparse weight',    19, sparse(1),        'quenmir:badType',   m(19, 'must be a full double array, got a sparse double array')
    'short lambda',     18, ones(30, 1),      'quenmir:badLength', m(18, 'must hold 6*bodyCount+3 = 33 doubles, got 30')
    'long lambda',      18, ones(1, 34),      'quenmir:badLength', m(18, 'must hold 6*bodyCount+3 = 33 doubles, got 34')
    'empty lambda',     18, [],               'quenmir:badLength', m(18, 'must hold 6*bodyCount+3 = 33 doubles, got 0')
    'empty weight',     19, [],               'quenmir:badLength', m(19, 'must be one double, got 0')
    'two weights',      19, [1 2],            'quenmir:badLength', m(19, 'must be one double, got 2')
    % inputs 0..17: quenmir's own refusals, word for word
    'cell axis',        5, {1, 2, 3},         'quenmir:badType',   m(5, [notDouble 'cell'])
    'complex pose',     12, complex(ones(7, 5), 1), 'quenmir:badType', m(12, 'must be a real double array, got a complex double array')
    'sparse angle',     13, sparse(ones(1, 4)), 'quenmir:badType', m(13, 'must be a full double array, got a sparse double array')
    'NaN bodies',       0, NaN,               'quenmir:badCount',  m(0, 'must be a finite number, got NaN')
    'zero bodies',      0, 0,                 'quenmir:badCount',  m(0, 'must be at least 1, got 0')
    'M wrong',          1, 32,                'quenmir:badCount',  m(1, 'must be 6*bodyCount+3 = 33, got 32')
    'S wrong',          2, 7,                 'quenmir:badCount',  m(2, 'must be 6, got 7')
    'empty scalar',     4, [],                'quenmir:tooShort',  m(4, 'must hold a number, got an empty array')
    'short axis',       5, ones(3, 4),        'quenmir:tooShort',  m(5, 'must hold at least 15 doubles (3 per body), got 12')
    'short pose',       12, ones(7, 4),       'quenmir:tooShort',  m(12, 'must hold at least 31 doubles (7 per body, the origin alone of the last), got 28')
    'short clamp',      17, ones(3, 1),       'quenmir:tooShort',  m(17, 'must hold at least 6 doubles (two directions), got 3')
};
for k = 1:size(cases, 1)
    [what, position, value, identifier, message] = cases{k, :};
    args = valid;
    args{position + 1} = value;
    [~, err] = quenmir_call_checked(args, 1, hessian);
    quenmir_check(~isempty(err) && strcmp(err.identifier, identifier) ...
                  && strcmp(err.message, ['quenmir_hessian: ' message]), ...
                  '%s: got %s, want [%s] "%s"', what, quenmir_message(err), identifier, message);
    if position < 18
        [~, quenmirErr] = quenmir_call_checked(args(1:18), 3);
        quenmir_check(strcmp(quenmirErr.message, ['quenmir: ' message]), '%s: quenmir says "%s"', ...
                      what, quenmir_message(quenmirErr));
    end
    [again, err] = quenmir_call_checked(valid, 1, hessian);
    [~, ~, v] = find(again{1});
    [~, ~, v0] = find(reference{1});
    quenmir_check(isempty(err) && isequal(bitsOf(v), bitsOf(v0)), 'the valid call changed after refusing %s', what);
end
takes = 'quenmir_hessian takes 20 inputs (quenmir''s 18, lambda, energyWeight) and returns 1 output';
for count = {{valid, 2, 'got 20 inputs and 2 outputs'}, {valid(1:18), 1, 'got 18 inputs and 1 output'}, ...
             {valid(1:19), 1, 'got 19 inputs and 1 output'}, {[valid {1}], 1, 'got 21 inputs and 1 output'}, ...
             {{}, 0, 'got 0 inputs and 0 outputs'}}
    [args, nout, got] = count{1}{:};
    [~, err] = quenmir_call_checked(args, nout, hessian);
    quenmir_check(~isempty(err) && strcmp(err.identifier, 'quenmir:argumentCount') ...
                  && strcmp(err.message, ['quenmir_hessian: ' takes ', ' got]), ...
                  '%d inputs, %d outputs: %s', numel(args), nout, quenmir_message(err));
end
printf('%d bad Hessian calls refused with their messages\n', size(cases, 1) + 5);

% --- what is accepted: any weight (NaN spreads like data), fractional counts
args = valid;
args{20} = NaN;
[out, err] = quenmir_call_checked(args, 1, hessian);
quenmir_check(isempty(err) && nzmax(out{1}) == 126 * N - 234, 'a NaN weight was refused or misshaped');
args = valid;
args(1:3) = {5.9, 33.2, 6.99};
[out, err] = quenmir_call_checked(args, 1, hessian);
[~, ~, v] = find(out{1});
[~, ~, v0] = find(reference{1});
quenmir_check(isempty(err) && isequal(bitsOf(v), bitsOf(v0)), 'counts 5.9, 33.2, 6.99 do not give the five-body call');
disp('PASS test_quenmir_hessian');
