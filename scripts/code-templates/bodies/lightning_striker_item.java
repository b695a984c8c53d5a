package {{PACKAGE}};

import net.minecraft.core.BlockPos;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.server.level.ServerPlayer;
import net.minecraft.world.InteractionResult;
«¦import net.minecraft.world.entity.EntitySpawnReason;»
import net.minecraft.world.entity.EntityType;
import net.minecraft.world.entity.LightningBolt;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.phys.AABB;
import net.minecraft.world.phys.BlockHitResult;
import net.minecraft.world.phys.HitResult;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        HitResult hit = player.pick({{RANGE}}, 1.0F, false);
        if (hit.getType() != HitResult.Type.BLOCK) {
            return;
        }
        BlockPos target = ((BlockHitResult) hit).getBlockPos();
        if (player.level() instanceof ServerLevel serverLevel) {
            LightningBolt bolt = @createTriggered(EntityType.LIGHTNING_BOLT, serverLevel);
            if (bolt != null) {
                @place(bolt, target.getX() + 0.5, target.getY() + 1.0, target.getZ() + 0.5, 0.0F, 0.0F);
                // A visual-only bolt neither lights fires nor hurts anything itself.
                bolt.setVisualOnly(!{{CAUSEFIRE}});
                if (player instanceof ServerPlayer serverPlayer) {
                    bolt.setCause(serverPlayer);
                }
                serverLevel.addFreshEntity(bolt);
            }
            double damage = {{DAMAGE}};
            if (damage > 0) {
                AABB area = new AABB(target).inflate(3.0);
                for (LivingEntity living : serverLevel.getEntitiesOfClass(LivingEntity.class, area, e -> e != player)) {
                    @hurt(living, serverLevel, serverLevel.damageSources().lightningBolt(), (float) damage);
                }
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
