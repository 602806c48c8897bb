% quenmir_step in Octave: the core's step bit for bit, into outputs of the
% documented shapes, as many as asked for; every malformed call refused with
% the input named; the inputs untouched; and the same motion as a plain
% Octave loop over a chain that chain_build makes.
root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
addpath(fullfile(root, 'toolbox'));
bitsOf = @(x) typecast(full(x(:)), 'uint64');
step = @quenmir_step;

% --- replay of the core's results
cases = quenmir_read_reference(getenv('QUENMIR_REFERENCE_CASES'));
for c = cases
    N = c.bodies;
    args = cell(1, 10);
    for k = 0:9
        args{k + 1} = c.outputs.(sprintf('stepInput%d', k));
    end
    % Natural shapes 3 x N and 7 x N for the arrays, dq a row: only counts matter.
    for k = 2:9
        args{k} = reshape(args{k}, [], N);
    end
    args{10} = args{10}.';
    [out, err] = quenmir_call_checked(args, 8, step);
    quenmir_check(isempty(err), 'N = %d refused: %s', N, quenmir_message(err));
    for k = 1:8
        expected = c.outputs.(sprintf('stepOutput%d', k));
        height = 3 + 4 * (k == 8);
        quenmir_check(isequal(size(out{k}), [height N]) && isa(out{k}, 'double') && isreal(out{k}) ...
                      && ~issparse(out{k}), 'N = %d: output %d is %s', N, k, mat2str(size(out{k})));
        quenmir_check(isequal(bitsOf(out{k}), bitsOf(expected)), 'N = %d: output %d differs from the core in %d bits', ...
                      N, k, sum(bitsOf(out{k}) ~= bitsOf(expected)));
    end
    % Fewer outputs are the first ones; a bare call leaves the first in ans.
    for nout = [0 1 3 7]
        [some, err] = quenmir_call_checked(args, nout, step);
        quenmir_check(isempty(err) && numel(some) == max(nout, 1), 'N = %d: %d outputs', N, nout);
        for k = 1:numel(some)
            quenmir_check(isequal(bitsOf(some{k}), bitsOf(out{k})), 'N = %d, %d outputs: output %d differs', N, nout, k);
        end
    end
    printf('N = %2d: the eight moved arrays agree with the core bit for bit\n', N);
end

% --- the same motion as the Octave loop, on a chain that chain_build makes
randn('state', 5);
for N = [1 4 12]
    chain = chain_build(N);
    dq = 0.3 * randn(6 * N, 1);
    dq(6 * N - 2:6 * N) = 0;    % one body only translated
    dq(1:3) = 0;                % one body only turned
    expected = quenmir_loop_step(chain, dq);
    [out, err] = quenmir_call_checked({N, chain.axisA, chain.axisB, chain.axisC, chain.distalOffset, ...
                                       chain.proximalOffset, chain.contactSiteA, chain.contactSiteB, ...
                                       chain.bodyPose, dq}, 8, step);
    quenmir_check(isempty(err), 'chain_build(%d) refused: %s', N, quenmir_message(err));
    fields = {'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset', 'contactSiteA', 'contactSiteB', 'bodyPose'};
    worst = 0;
    for k = 1:8
        difference = max(abs(out{k}(:) - expected.(fields{k})(:)));
        worst = max(worst, difference);
        quenmir_check(difference < 1e-14 * max(1, N), 'chain_build(%d): %s differs from the loop by %g', ...
                      N, fields{k}, difference);
    end
    printf('chain_build(%d): quenmir_step and the Octave loop agree within %.1e\n', N, worst);
end

% --- refusals: {what, position (0-based), value, identifier, message}
randn('state', 8);
N = 5;
valid = {N, randn(3, N), randn(3, N), randn(3, N), randn(3, N), randn(3, N), randn(3, N), randn(3, N), ...
         randn(7, N), randn(6 * N, 1)};
[reference, err] = quenmir_call_checked(valid, 8, step);
quenmir_check(isempty(err), 'the valid five-body step was refused');
names = {'bodyCount', 'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset', 'contactSiteA', ...
         'contactSiteB', 'bodyPose', 'dq'};
m = @(p, text) sprintf('input %d (%s) %s', p, names{p + 1}, text);
takes = ['quenmir_step takes 10 inputs (bodyCount, axisA, axisB, axisC, distalOffset, proximalOffset, ' ...
         'contactSiteA, contactSiteB, bodyPose, dq) and returns up to 8 outputs'];
cases = {
    'function handle',  1, @sin,              'quenmir:badType',   m(1, 'must be a real double array, got function_handle')
    'cell count',       0, {5},               'quenmir:badType',   m(0, 'must be a real double array, got cell')
    'int32 count',      0, int32(5),          'quenmir:badType',   m(0, 'must be a real double array, got int32')
    'single pose',      8, single(ones(7, 5)), 'quenmir:badType',  m(8, 'must be a real double array, got single')
    'logical dq',       9, true(30, 1),       'quenmir:badType',   m(9, 'must be a real double array, got logical')
    'complex dq',       9, complex(ones(30, 1), 1), 'quenmir:badType', m(9, 'must be a real double array, got a complex double array')
    'sparse axis',      3, sparse(ones(3, 5)), 'quenmir:badType',  m(3, 'must be a full double array, got a sparse double array')
    'empty count',      0, [],                'quenmir:badCount',  m(0, 'must hold a number, got an empty array')
    'NaN count',        0, NaN,               'quenmir:badCount',  m(0, 'must be a finite number, got NaN')
    'Inf count',        0, Inf,               'quenmir:badCount',  m(0, 'must be a finite number, got Inf')
    'huge count',       0, 1e10,              'quenmir:badCount',  m(0, 'must lie within the 32-bit signed range, got 10000000000')
    'zero bodies',      0, 0.5,               'quenmir:badCount',  m(0, 'must be at least 1, got 0')
    'too many bodies',  0, 6e7,               'quenmir:badCount',  m(0, 'must be at most 51130563, got 60000000')
    'fewer bodies',     0, 4,                 'quenmir:badLength', m(1, 'must hold 3*bodyCount = 12 doubles, got 15')
    'short axis',       2, ones(3, 4),        'quenmir:badLength', m(2, 'must hold 3*bodyCount = 15 doubles, got 12')
    'long offset',      4, ones(16, 1),       'quenmir:badLength', m(4, 'must hold 3*bodyCount = 15 doubles, got 16')
    'empty site',       7, [],                'quenmir:badLength', m(7, 'must hold 3*bodyCount = 15 doubles, got 0')
    'pose origins only', 8, ones(7, 4),       'quenmir:badLength', m(8, 'must hold 7*bodyCount = 35 doubles, got 28')
    'short dq',         9, ones(29, 1),       'quenmir:badLength', m(9, 'must hold 6*bodyCount = 30 doubles, got 29')
    'long dq',          9, ones(1, 31),       'quenmir:badLength', m(9, 'must hold 6*bodyCount = 30 doubles, got 31')
};
for k = 1:size(cases, 1)
    [what, position, value, identifier, message] = cases{k, :};
    args = valid;
    args{position + 1} = value;
    [~, err] = quenmir_call_checked(args, 8, step);
    quenmir_check(~isempty(err) && strcmp(err.identifier, identifier) ...
                  && strcmp(err.message, ['quenmir_step: ' message]), ...
                  '%s: got %s, want [%s] "%s"', what, quenmir_message(err), ...
                  identifier, message);
    [again, err] = quenmir_call_checked(valid, 8, step);
    quenmir_check(isempty(err) && isequal(bitsOf(again{8}), bitsOf(reference{8})), ...
                  'the valid step changed after refusing %s', what);
end
for count = {{valid, 9, 'got 10 inputs and 9 outputs'}, {valid(1:9), 1, 'got 9 inputs and 1 output'}, ...
             {[valid {1}], 1, 'got 11 inputs and 1 output'}, {{}, 1, 'got 0 inputs and 1 output'}}
    [args, nout, got] = count{1}{:};
    [~, err] = quenmir_call_checked(args, nout, step);
    quenmir_check(~isempty(err) && strcmp(err.identifier, 'quenmir:argumentCount') ...
                  && strcmp(err.message, ['quenmir_step: ' takes ', ' got]), ...
                  '%d inputs, %d outputs: "%s"', numel(args), nout, quenmir_message(err));
end
clear refusedOutput;
try
    [refusedOutput, b] = quenmir_step(valid{1:9}); %#ok<ASGLU>
catch
end
quenmir_check(~exist('refusedOutput', 'var'), 'a refused step assigned an output');
printf('%d bad steps refused with their messages\n', size(cases, 1) + 4);
% --- rotation vectors too long to square: still a rotation by |w|
e = eye(3);
for w = [1e154 * [1 1 1]; 1e300 0 0; 0 0 realmax]'
    [a, b, c, ~, ~, ~, ~, pose] = step(1, e(:, 1), e(:, 2), e(:, 3), [1; 0; 0], [-1; 0; 0], [2; 0; 0], ...
                                       [0; 1; 0], [0; 0; 0; 1; 0; 0; 0], [0; 0; 0; w]);
    quenmir_check(all(isfinite([a; b; c; pose])) && abs(norm(pose(4:7)) - 1) < 1e-15, ...
                  'a rotation vector of length %g gives non-finite or non-unit results', norm(w));
    quenmir_check(abs(dot(a, b)) < 1e-15 && abs(norm(c) - 1) < 1e-15, 'the turned axes of |w| = %g are not a frame', ...
                  norm(w));
end
quenmir_check(abs(pose(4) - cos(realmax / 2)) < 1e-15 && abs(pose(7) - sin(realmax / 2)) < 1e-15, ...
              'a turn by realmax about z is not by realmax mod 2 pi');

disp('PASS test_quenmir_step');
